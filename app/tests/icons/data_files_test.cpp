/*
 * Checks the reader of sectioned text data files and the path helpers that choose which game files
 * hold unit data and names, and in what order. The reader is tested through collect_section_values
 * over a whole text and through SectionValueReader fed in pieces. The pairs and file_pairs helpers
 * flatten each SectionValue into a comparable Pair, so every case states its expected sections,
 * values and quoting directly.
 */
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

// Reads the whole text in one call; unlike file_pairs, a leading byte-order mark stays part of the
// first line here.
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
    // Leading blanks and tabs are skipped and trailing blanks trimmed, but a blank before the '='
    // stops the key from matching, so '  Name = x' carries nothing.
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

// The values of a data file's bytes fed in pieces of `piece_bytes`.
std::vector<Pair> file_pairs(std::string_view bytes, std::size_t piece_bytes, std::string_view key = "Name=") {
    std::vector<Pair> out;
    // The last argument marks the input as a file, which, as the last test shows, makes the reader
    // drop one leading byte-order mark.
    SectionValueReader reader(
        key, [&](SectionValue& value) { out.push_back({value.section, value.value, value.quoted}); }, true);
    for (std::size_t at = 0; at < bytes.size(); at += piece_bytes) reader.feed(bytes.substr(at, piece_bytes));
    // finish delivers a last line that has no line end, such as Name=Last below.
    reader.finish();
    return out;
}

TEST(SectionValueReader, PiecesOfAnySizeReadAsTheWholeFile) {
    const std::string file =
        "\xEF\xBB\xBF[hfoo]\r\nName=Foot\xFFman\r\n[hkni]\nName=\"Knight, Sir\"\n\n[\xC3\xA9t\xC3\xA9]\nName=\xE2\x82\nName=Last";
    // Bytes that are not valid UTF-8 each become one U+FFFD: the lone 0xFF, and the cut sequence
    // before the line end. Valid multi-byte section names pass unchanged.
    const std::vector<Pair> expected = {
        {"hfoo", "Foot\xEF\xBF\xBDman"}, {"hkni", "Knight, Sir", true}, {"\xC3\xA9t\xC3\xA9", "\xEF\xBF\xBD"},
        {"\xC3\xA9t\xC3\xA9", "Last"}};
    // Pieces of 1, 2 and 5 bytes split the mark, CR LF pairs and multi-byte characters across feed
    // calls, and each run must equal the single whole-file feed.
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{5}, file.size()}) {
        EXPECT_EQ(file_pairs(file, piece), expected) << piece;
    }
    // One mark is dropped from a file; a second is content, and the first line
    // is then no section header. Text that is not a file keeps its mark.
    EXPECT_EQ(file_pairs("\xEF\xBB\xBF\xEF\xBB\xBF[hfoo]\nName=F\n", 1), std::vector<Pair>{});
    EXPECT_EQ(pairs("\xEF\xBB\xBF[hfoo]\nName=F\n"), std::vector<Pair>{});
}

TEST(SectionValueReader, ALineLongerThanTheLimitCarriesNothingAndIsNotHeld) {
    std::string long_value = "[hfoo]\nName=" + std::string(kMaxDataLineBytes, 'x') + "\nName=Short\n";
    EXPECT_EQ(file_pairs(long_value, 4096), (std::vector<Pair>{{"hfoo", "Short"}}));
    // A line of exactly the limit is read.
    std::string at_limit = "[a]\nName=" + std::string(kMaxDataLineBytes - 5, 'y') + "\n";
    // The line is 'Name=' plus the limit minus 5 bytes, so it is exactly kMaxDataLineBytes long.
    EXPECT_EQ(file_pairs(at_limit, 4096).size(), 1u);
    // An overlong section header leaves the section before it in place.
    std::string header = "[a]\n[" + std::string(kMaxDataLineBytes, 'b') + "]\nName=Kept\n";
    EXPECT_EQ(file_pairs(header, 65536), (std::vector<Pair>{{"a", "Kept"}}));
}

TEST(DataFilePaths, UnitDataFilesKindsAndOrder) {
    EXPECT_TRUE(is_units_txt_path("war3.w3mod:units\\humanunitfunc.txt"));
    EXPECT_TRUE(is_units_txt_path("war3.w3mod:units\\sub\\x.txt"));  // only '/' is refused
    EXPECT_FALSE(is_units_txt_path("war3.w3mod:units\\a/b.txt"));
    EXPECT_FALSE(is_units_txt_path("war3.w3mod:units\\humanunitfunc.slk"));
    EXPECT_FALSE(is_units_txt_path("war3.w3mod:_hd.w3mod:units\\humanunitfunc.txt"));

    EXPECT_EQ(names_file_kind("x\\itemabilitystrings.txt"), ObjectKind::item);
    // upgradeitemabilitystrings also ends in itemabilitystrings, yet it gives upgrade, so the
    // longer name must win.
    EXPECT_EQ(names_file_kind("x\\upgradeitemabilitystrings.txt"), ObjectKind::upgrade);
    EXPECT_EQ(names_file_kind("x\\campaignabilitystrings.txt"), ObjectKind::ability);
    EXPECT_EQ(names_file_kind("x\\humanunitstrings.txt"), ObjectKind::unit);

    std::vector<std::string> paths = {"b", "skin_b", "a", "c_skin", "A"};
    sort_in_file_order(paths);
    // Paths containing skin come first, then the rest. Each group is in byte order, where 'A'
    // sorts before 'a'.
    EXPECT_EQ(paths, (std::vector<std::string>{"c_skin", "skin_b", "A", "a", "b"}));
}

}  // namespace
}  // namespace tarvo
