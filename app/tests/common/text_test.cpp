/*
 * Checks the text helpers: padding counts code points, not display width, and never cuts, and
 * terminal_text replaces controls and invalid bytes with U+FFFD. Trimming removes Unicode white
 * space at either end but stops at invalid bytes. The ASCII case helpers fold only A to Z, and
 * unicode_lower applies the full lowercase mapping, which can lengthen the text.
 */
#include <gtest/gtest.h>

#include "common/text.h"

namespace tarvo {
namespace {

// The width is a code-point count, so the two-code-point case padded to 4 gets two spaces even
// though it may fill more columns, and the four-code-point case padded to 5 gets one.
TEST(Text, AlignCountsCodePointsNotDisplayWidth) {
    struct Case {
        std::string text;
        std::size_t width;
        std::string left, right;
    } cases[] = {
        {"ab", 5, "ab   ", "   ab"},
        {"", 2, "  ", "  "},
        {"toolong", 3, "toolong", "toolong"},            // never cut
        {"\xE4\xB8\xAD\xE6\x96\x87", 4, "\xE4\xB8\xAD\xE6\x96\x87  ", "  \xE4\xB8\xAD\xE6\x96\x87"},  // 中文: two code points
        {"\xC5\x82\xC3\xB3" "d\xC5\xBA", 5, "\xC5\x82\xC3\xB3" "d\xC5\xBA ", " \xC5\x82\xC3\xB3" "d\xC5\xBA"},  // łódź
    };
    for (const Case& c : cases) {
        EXPECT_EQ(align_left(c.text, c.width), c.left) << c.text;
        EXPECT_EQ(align_right(c.text, c.width), c.right) << c.text;
    }
}

// C0 controls, DEL and C1 controls each become one U+FFFD, so an escape byte is neutralised while
// the printable text after it stays.
TEST(Text, TerminalTextReplacesEveryControlCharacter) {
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    struct Case {
        std::string text, shown;
    } cases[] = {
        {"plain #1", "plain #1"},
        {"\x1b[31mred", r + "[31mred"},
        {"a\rb\nc\td", "a" + r + "b" + r + "c" + r + "d"},
        {std::string("nul\0x", 5), "nul" + r + "x"},
        {"del\x7f", "del" + r},
        {"\xC2\x80\xC2\x9B" "c1", r + r + "c1"},                  // U+0080, U+009B (CSI)
        {"\xC2\xA0\xC5\x82", "\xC2\xA0\xC5\x82"},                  // U+00A0 and U+0142 stay
        {"bad\xFF", "bad" + r},                                    // invalid UTF-8
    };
    for (const Case& c : cases) EXPECT_EQ(terminal_text(c.text), c.shown) << c.text;
    // Each replacement counts as one code point when aligning: three replacements padded to 5 gain
    // two spaces.
    EXPECT_EQ(align_left(terminal_text("\x1b\r\n"), 5), r + r + r + "  ");
}

// White space follows the Unicode property: no-break, ideographic, line separator and next line
// count, but zero-width space does not. An invalid byte ends the trim, and the last row shows that
// a run mixing ASCII blanks and a no-break space is trimmed as one.
TEST(Text, TrimsUnicodeWhiteSpace) {
    struct Case {
        std::string text, both, start, end;
    } cases[] = {
        {"  a b  ", "a b", "a b  ", "  a b"},
        {"\t\r\n\v\fx\r\n", "x", "x\r\n", "\t\r\n\v\fx"},
        {"\xC2\xA0name\xE3\x80\x80", "name", "name\xE3\x80\x80", "\xC2\xA0name"},  // no-break and ideographic space
        {"\xE2\x80\xA8x\xC2\x85", "x", "x\xC2\x85", "\xE2\x80\xA8x"},                // line separator, next line
        {"   ", "", "", ""},
        {"", "", "", ""},
        {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // zero-width space is not white space
        {" \xFF ", "\xFF", "\xFF ", " \xFF"},                                  // invalid bytes stay
        {"a \xC2\xA0 ", "a", "a \xC2\xA0 ", "a"},                                // ASCII blanks after others
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trim_white_space(c.text), c.both) << c.text;
        EXPECT_EQ(trim_white_space_start(c.text), c.start) << c.text;
        EXPECT_EQ(trim_white_space_end(c.text), c.end) << c.text;
    }
}

// ascii_contains_ignore_case holds for an empty needle, even in an empty haystack, and fails when
// the needle is longer than the text.
TEST(Text, AsciiCaseOnlyFoldsAToZ) {
    EXPECT_EQ(ascii_lower("AbC-\xC3\x89Z"), "abc-\xC3\x89z");  // É is not ASCII and stays
    EXPECT_TRUE(ascii_equal_ignore_case("Player#1234", "pLAYER#1234"));
    EXPECT_FALSE(ascii_equal_ignore_case("\xC3\x89", "\xC3\xA9"));
    EXPECT_FALSE(ascii_equal_ignore_case("abc", "abcd"));
    EXPECT_TRUE(ascii_contains_ignore_case("Grubby#1278", "GRUB"));
    EXPECT_TRUE(ascii_contains_ignore_case("x", ""));
    EXPECT_TRUE(ascii_contains_ignore_case("", ""));
    EXPECT_FALSE(ascii_contains_ignore_case("ab", "abc"));
    EXPECT_FALSE(ascii_contains_ignore_case("Grubby", "ubz"));
}

TEST(Text, UnicodeLowerIsTheFullMapping) {
    EXPECT_EQ(unicode_lower("HFoo"), "hfoo");
    EXPECT_EQ(unicode_lower("\xC3\x84\xC3\x96\xC5\x81"), "\xC3\xA4\xC3\xB6\xC5\x82");  // ÄÖŁ -> äöł
    EXPECT_EQ(unicode_lower("\xCE\x9F\xCE\xA3"), "\xCE\xBF\xCF\x82");                  // ΟΣ -> ος (final sigma)
    EXPECT_EQ(unicode_lower("I"), "i");                                                // no Turkish rule
    EXPECT_EQ(unicode_lower("\xC4\xB0"), "i\xCC\x87");                                 // İ -> i + combining dot
    EXPECT_EQ(unicode_lower("A\xFF"), "a\xEF\xBF\xBD");
    EXPECT_EQ(unicode_lower(""), "");
}

}  // namespace
}  // namespace tarvo
