/*
 * Checks the built-in English name tables for units, items and abilities, and the two ways of
 * looking a code up in them: the linear find_builtin_name and a BuiltinNameIndex built over a
 * table. Both run on the same inputs, so the index must answer exactly as the scan does. That
 * includes near misses, duplicate codes and codes of other lengths.
 */
#include "icons/builtin_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tarvo {
namespace {

struct TableCase {
    const char* label;
    std::span<const BuiltinName> rows;
};

const TableCase all_tables[] = {
    {"units", UNIT_NAMES_EN},
    {"items", ITEM_NAMES_EN},
    {"abilities", ABILITY_NAMES_EN},
};

TEST(BuiltinNames, EveryRowHasAUniqueFourCharacterCodeAndAName) {
    for (const TableCase& table : all_tables) {
        SCOPED_TRACE(table.label);
        std::set<std::string_view> codes;
        for (const BuiltinName& row : table.rows) {
            SCOPED_TRACE(std::string(row.code));
            EXPECT_EQ(row.code.size(), 4u);
            EXPECT_FALSE(row.name.empty());
            // set::insert reports false in .second when the code was already seen in this table.
            EXPECT_TRUE(codes.insert(row.code).second) << "duplicate code";
        }
    }
}

struct NameCase {
    std::span<const BuiltinName> rows;
    std::string_view code;
    std::optional<std::string_view> name;
};

TEST(BuiltinNames, FindsOnlyTheExactCode) {
    const NameCase cases[] = {
        {UNIT_NAMES_EN, "hfoo", "Footman"},
        {UNIT_NAMES_EN, "Hpal", "Paladin"},
        {UNIT_NAMES_EN, "hrtt", "Siege Engine"},
        {UNIT_NAMES_EN, "Nal3", "Alchemist"},
        {UNIT_NAMES_EN, "Obla", "Blademaster"},
        {UNIT_NAMES_EN, "obla", std::nullopt},  // case counts
        {UNIT_NAMES_EN, "HFOO", std::nullopt},
        {UNIT_NAMES_EN, "hfo", std::nullopt},  // shorter
        {UNIT_NAMES_EN, "hfoox", std::nullopt},  // longer
        {UNIT_NAMES_EN, std::string_view("hfoo\0", 5), std::nullopt},
        {UNIT_NAMES_EN, "", std::nullopt},
        {ITEM_NAMES_EN, "stwp", "Scroll of Town Portal"},
        {ITEM_NAMES_EN, "war2", "Warsong Battle Drums"},
        {ITEM_NAMES_EN, "wolg", "Wirt's Other Leg"},
        {ITEM_NAMES_EN, "hfoo", std::nullopt},  // a unit, not an item
        {ABILITY_NAMES_EN, "AOre", "Reincarnation"},
        {ABILITY_NAMES_EN, "ANrn", "Reincarnation"},
        {ABILITY_NAMES_EN, "ANef", "Storm, Earth and Fire"},
        {ABILITY_NAMES_EN, "ANc2", "Cluster Rockets"},
        {ABILITY_NAMES_EN, "aore", std::nullopt},
    };
    // Codes match byte for byte: a different case, a shorter or longer code or a trailing NUL each
    // give a miss, and a code from another table is not found.
    for (const NameCase& test : cases) {
        SCOPED_TRACE(std::string(test.code));
        EXPECT_EQ(find_builtin_name(test.rows, test.code), test.name);
        EXPECT_EQ(BuiltinNameIndex(test.rows).find(test.code), test.name);
    }
}

TEST(BuiltinNames, IndexFindsWhatTheScanFinds) {
    for (const TableCase& table : all_tables) {
        SCOPED_TRACE(table.label);
        BuiltinNameIndex index(table.rows);
        for (const BuiltinName& row : table.rows) {
            EXPECT_EQ(index.find(row.code), row.name) << row.code;
            // Neighbours in code order that are not in the table.
            std::string before(row.code);
            // Lowering the last character gives a code that may or may not be a row, so the index
            // is compared with the scan rather than with nullopt.
            before.back() = static_cast<char>(before.back() - 1);
            std::string after(row.code);
            // Every table code has four characters, as the first test requires, so this
            // five-character code ending in NUL can never be a row.
            after += '\0';
            EXPECT_EQ(index.find(before), find_builtin_name(table.rows, before)) << before;
            EXPECT_EQ(index.find(after), std::nullopt) << row.code;
        }
    }
    // Duplicate codes and codes of three and five characters: the index keeps the first row given
    // for a code and still finds codes of other lengths.
    const BuiltinName twice[] = {{"abcd", "first"}, {"aaaa", "other"}, {"abcd", "second"},
                                 {"abc", "short"}, {"abcde", "long"}, {"abc", "short again"}};
    BuiltinNameIndex index(twice);
    EXPECT_EQ(index.find("abcd"), "first");
    EXPECT_EQ(index.find("abc"), "short");
    EXPECT_EQ(index.find("abcde"), "long");
    EXPECT_EQ(index.find("\xff\xff\xff\xff"), std::nullopt);
    EXPECT_EQ(BuiltinNameIndex({}).find("abcd"), std::nullopt);
}

}  // namespace
}  // namespace tarvo
