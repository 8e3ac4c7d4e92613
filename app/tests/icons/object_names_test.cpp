/*
 * Tests the name lookups unit_name, item_name, ability_name and upgrade_name, the raw
 * lookup_loaded_name, and ObjectNamesHolder. Before any game names are set, the lookups use
 * built-in tables whose codes match exactly as written. Once set_object_names has stored the
 * process-wide names, a lookup tries the asked language, then English, then the built-in table,
 * and matches loaded codes in any case. A holder keeps only its first set, which the last test
 * checks with many writer and reader threads.
 */
#include "icons/object_names.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <thread>
#include <vector>

namespace tarvo {
namespace {

// The first half of each table key; 9 later stands for an index that has no tables at all.
constexpr std::uint8_t en = 0, pl = 1, zh = 2, ko = 3;

using Lookup = std::optional<std::string_view> (*)(std::uint8_t, std::string_view);

// Names as the game's files would give them: English and Chinese units, Polish
// items only, an empty Korean unit table, English upgrades.
ObjectNames game_names() {
    ObjectNames names;
    // écla checks that lower-casing of loaded codes goes beyond ASCII.
    names[{en, ObjectKind::unit}] = {{"hfoo", "Footman (game)"}, {"obla", "Blademaster (game)"}, {"écla", "Éclair"}};
    names[{zh, ObjectKind::unit}] = {{"hfoo", "步兵"}};
    // An empty table is still present, so the fallback has to go past it to English instead of
    // stopping there.
    names[{ko, ObjectKind::unit}] = {};
    names[{en, ObjectKind::item}] = {{"stwp", "Town Portal (game)"}};
    names[{pl, ObjectKind::item}] = {{"stwp", "Zwój portalu"}};
    names[{en, ObjectKind::ability}] = {{"aore", "Reincarnation (game)"}};
    names[{en, ObjectKind::upgrade}] = {{"rhme", "Iron Forged Swords"}};
    names[{pl, ObjectKind::upgrade}] = {{"rhme", "Żelazne miecze"}};
    return names;
}

struct LookupCase {
    const char* label;
    Lookup lookup;
    std::uint8_t language;
    std::string_view code;
    std::optional<std::string_view> name;
};

void expect_lookups(std::span<const LookupCase> cases) {
    for (const LookupCase& test : cases) {
        SCOPED_TRACE(test.label);
        // SCOPED_TRACE adds each case's label to any failure inside the loop.
        EXPECT_EQ(test.lookup(test.language, test.code), test.name);
    }
}

// The only test that touches the process-wide names: it sees them unset, sets
// them, and then checks the lookups through every fallback step.
TEST(ObjectNameLookups, BuiltInTablesUntilTheGameNamesAreSetThenGameNamesFirst) {
    // The names can be set only once per process, so this check only holds if nothing earlier in
    // the process has set them.
    ASSERT_EQ(loaded_object_names(), nullptr);

    // Built-in tables ignore the language but not the case: Obla finds Blademaster while obla
    // finds nothing.
    const LookupCase before[] = {
        {"built-in unit in any language", unit_name, zh, "hfoo", "Footman"},
        {"built-in tables ignore case", unit_name, en, "obla", std::nullopt},
        {"built-in hero", unit_name, en, "Obla", "Blademaster"},
        {"built-in item", item_name, pl, "stwp", "Scroll of Town Portal"},
        {"orc reincarnation", ability_name, en, "AOre", "Reincarnation"},
        {"alchemist reincarnation", ability_name, ko, "ANrn", "Reincarnation"},
        {"no built-in upgrades", upgrade_name, en, "Rhme", std::nullopt},
        {"no built-in upgrades, lower case", upgrade_name, pl, "rhme", std::nullopt},
        {"unknown code", unit_name, en, "zzzz", std::nullopt},
    };
    expect_lookups(before);
    // Nothing is loaded yet, so the raw lookup has no table to search.
    EXPECT_EQ(lookup_loaded_name(en, ObjectKind::unit, "hfoo"), std::nullopt);

    ASSERT_TRUE(set_object_names(game_names()));
    const ObjectNames* loaded = loaded_object_names();
    ASSERT_NE(loaded, nullptr);
    // A second set is discarded: the first names stay, at the same address.
    EXPECT_FALSE(set_object_names(ObjectNames{{{en, ObjectKind::unit}, {{"hfoo", "Other"}}}}));
    EXPECT_EQ(loaded_object_names(), loaded);

    // Traces: zh hfoo is in the zh table; zh obla is not, so English answers; pl has no unit table
    // and ko an empty one, so English answers both; Hpal is not loaded, so the built-in table
    // answers, but only to that exact spelling.
    const LookupCase after[] = {
        {"the language's own name", unit_name, zh, "hfoo", "步兵"},
        {"loaded names ignore case", unit_name, zh, "HFOO", "步兵"},
        {"language without that code: English game name", unit_name, zh, "obla", "Blademaster (game)"},
        {"loaded English ignores case", unit_name, zh, "Obla", "Blademaster (game)"},
        {"language without a unit table: English game name", unit_name, pl, "hfoo", "Footman (game)"},
        {"empty table: English game name", unit_name, ko, "hfoo", "Footman (game)"},
        {"unknown language index: English game name", unit_name, 9, "hfoo", "Footman (game)"},
        {"not among the game's names: built-in", unit_name, zh, "Hpal", "Paladin"},
        {"built-in still exact after loading", unit_name, zh, "hpal", std::nullopt},
        {"unicode lower-casing", unit_name, en, "ÉCLA", "Éclair"},
        {"item in its language", item_name, pl, "STWP", "Zwój portalu"},
        {"item in English", item_name, ko, "stwp", "Town Portal (game)"},
        {"item built-in", item_name, pl, "ankh", "Ankh of Reincarnation"},
        {"units are not items", item_name, en, "hfoo", std::nullopt},
        {"ability loaded", ability_name, zh, "AOre", "Reincarnation (game)"},
        {"ability built-in", ability_name, zh, "ANrn", "Reincarnation"},
        {"upgrade in its language", upgrade_name, pl, "Rhme", "Żelazne miecze"},
        {"upgrade in English", upgrade_name, ko, "Rhme", "Iron Forged Swords"},
        {"unknown upgrade", upgrade_name, en, "Rhar", std::nullopt},
        {"code longer than the key", unit_name, en, "hfoox", std::nullopt},
    };
    // A fifth character makes the code miss every table instead of matching on its first four.
    expect_lookups(after);

    // The raw lookup has no fallback.
    EXPECT_EQ(lookup_loaded_name(zh, ObjectKind::unit, "Hfoo"), "步兵");
    // Polish has no unit table, and the raw lookup does not go on to English.
    EXPECT_EQ(lookup_loaded_name(pl, ObjectKind::unit, "hfoo"), std::nullopt);
    EXPECT_EQ(lookup_loaded_name(ko, ObjectKind::unit, "hfoo"), std::nullopt);
    EXPECT_EQ(lookup_loaded_name(en, ObjectKind::item, "hfoo"), std::nullopt);
    // Built-in names are outside the raw lookup.
    EXPECT_EQ(lookup_loaded_name(en, ObjectKind::unit, "Hpal"), std::nullopt);

    // Answers point into the stored names, which live for the whole process.
    std::optional<std::string_view> name = unit_name(zh, "hfoo");
    ASSERT_TRUE(name.has_value());
    // The same data pointer shows that the answer views the stored string instead of a copy.
    EXPECT_EQ(name->data(), loaded->at({zh, ObjectKind::unit}).at("hfoo").data());
}

TEST(ObjectNamesHolder, ConcurrentSetsLetExactlyOneWinAndReadersSeeItWhole) {
    ObjectNamesHolder holder;
    constexpr int writers = 8;
    constexpr int readers = 4;
    constexpr int names_per_table = 500;

    std::vector<int> wins(writers, 0);
    std::vector<std::size_t> seen_sizes(readers, 0);
    std::vector<std::thread> threads;
    for (int reader = 0; reader < readers; ++reader) {
        // Each reader spins until some set is visible, then records that table's size; a size of
        // 500 shows it never saw a partly filled map.
        threads.emplace_back([&, reader] {
            const ObjectNames* names = nullptr;
            while ((names = holder.get()) == nullptr) std::this_thread::yield();
            seen_sizes[reader] = names->at({en, ObjectKind::unit}).size();
        });
    }
    for (int writer = 0; writer < writers; ++writer) {
        threads.emplace_back([&, writer] {
            ObjectNames names;
            NameTable& table = names[{en, ObjectKind::unit}];
            for (int i = 0; i < names_per_table; ++i) table[std::to_string(i)] = "writer " + std::to_string(writer);
            // The map is moved into set, which returns true for only one of the eight writers.
            wins[writer] = holder.set(std::move(names)) ? 1 : 0;
        });
    }
    for (std::thread& thread : threads) thread.join();

    int winners = 0;
    int winner = -1;
    for (int writer = 0; writer < writers; ++writer) {
        winners += wins[writer];
        if (wins[writer]) winner = writer;
    }
    ASSERT_EQ(winners, 1);
    for (std::size_t size : seen_sizes) EXPECT_EQ(size, static_cast<std::size_t>(names_per_table));
    // The stored table is the winner's, with none of the other writers' values mixed in.
    EXPECT_EQ(holder.get()->at({en, ObjectKind::unit}).at("0"), "writer " + std::to_string(winner));
}

}  // namespace
}  // namespace tarvo
