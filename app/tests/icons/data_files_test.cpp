#include "icons/data_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvo {
namespace {

struct Pair {
    std::string section;
    std::string value;
    bool quoted = false;
    bool operator==(const Pair&) const = default;
};

std::vector<Pair> pairs(std::string_view text, std::string_view key = "Name=") {
    std::vector<Pair> out;
    for (SectionValue& value : collect_section_values(text, key)) out.push_back({value.section, value.value, value.quoted});
    return out;
}

TEST(CollectSectionValues, ReadsValuesUnderTheirSections) {
    struct Case {
        const char* label;
        std::string text;
        std::vector<Pair> expected;
    };
    const Case cases[] = {
        {"line ends, blanks and a last line without an end",
         "[hfoo]\r\n  Name = x\r\nName=Footman  \r\n[Hpal]\n\tName=Paladin", {{"hfoo", "Footman"}, {"Hpal", "Paladin"}}},
        {"lines before the first section and under an empty section", "Name=Lost\n[]\nName=Empty\n[a]\nName=Kept\n",
         {{"a", "Kept"}}},
        {"the key is case-sensitive and must start the line", "[a]\nname=x\nXName=y\nName=\n", {}},
        {"a value ends at its first comma", "[a]\nName=Storm, Earth and Fire\n", {{"a", "Storm"}}},
        {"a quoted value keeps its commas",
         "[a]\nName=\"Storm, Earth and Fire\"\n", {{"a", "Storm, Earth and Fire", true}}},
        {"a quotation mark without its closing one is cut at the comma", "[a]\nName=\"Storm, Earth\n",
         {{"a", "\"Storm"}}},
        {"an empty quoted value gives nothing", "[a]\nName=\"\"\n", {}},
        {"a section name is kept as written, inner blanks too", "[ hFoo ]\nName=F\n", {{" hFoo ", "F"}}},
        {"several values of one section come out in order", "[a]\nName=One\nName=Two\n", {{"a", "One"}, {"a", "Two"}}},
        {"a bracket line of one character is no section", "[a]\n[\nName=x\n", {{"a", "x"}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        EXPECT_EQ(pairs(test.text), test.expected);
    }
    EXPECT_EQ(pairs("[hfoo]\nArt=Units\\Footman.blp\nName=F\n", "Art="), (std::vector<Pair>{{"hfoo", "Units\\Footman.blp"}}));
}

TEST(DataFileText, DropsOneByteOrderMarkAndDecodesLeniently) {
    std::string text = data_file_text("\xEF\xBB\xBF[hfoo]\nName=Foot\xFFman\n");
    EXPECT_EQ(pairs(text), (std::vector<Pair>{{"hfoo", "Foot\xEF\xBF\xBDman"}}));
    // A second mark is content: the first line is then no section header.
    EXPECT_EQ(pairs(data_file_text("\xEF\xBB\xBF\xEF\xBB\xBF[hfoo]\nName=F\n")), std::vector<Pair>{});
}

TEST(DataFilePaths, UnitDataFilesKindsAndOrder) {
    EXPECT_TRUE(is_units_txt_path("war3.w3mod:units\\humanunitfunc.txt"));
    EXPECT_TRUE(is_units_txt_path("war3.w3mod:units\\sub\\x.txt"));  // only '/' is refused
    EXPECT_FALSE(is_units_txt_path("war3.w3mod:units\\a/b.txt"));
    EXPECT_FALSE(is_units_txt_path("war3.w3mod:units\\humanunitfunc.slk"));
    EXPECT_FALSE(is_units_txt_path("war3.w3mod:_hd.w3mod:units\\humanunitfunc.txt"));

    EXPECT_EQ(names_file_kind("x\\itemabilitystrings.txt"), ObjectKind::item);
    EXPECT_EQ(names_file_kind("x\\upgradeitemabilitystrings.txt"), ObjectKind::upgrade);
    EXPECT_EQ(names_file_kind("x\\campaignabilitystrings.txt"), ObjectKind::ability);
    EXPECT_EQ(names_file_kind("x\\humanunitstrings.txt"), ObjectKind::unit);

    std::vector<std::string> paths = {"b", "skin_b", "a", "c_skin", "A"};
    sort_in_file_order(paths);
    EXPECT_EQ(paths, (std::vector<std::string>{"c_skin", "skin_b", "A", "a", "b"}));
}

}  // namespace
}  // namespace tarvo
