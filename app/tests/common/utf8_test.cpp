/*
 * Checks the UTF-8 helpers against fixed byte strings. One table drives both lossy decoding and
 * validation. A second test covers counting, Latin-1 conversion, appending and stepping through
 * code points. Every lossy result must itself pass validation, so the decoder's output is usable
 * as UTF-8 whatever the input.
 */
#include <gtest/gtest.h>

#include "common/utf8.h"

namespace tarvo {
namespace {

// U+FFFD in UTF-8.
const std::string R = "\xEF\xBF\xBD";

// A sequence cut short after a valid start yields one replacement. A lead byte whose next byte is
// out of its allowed range yields one replacement per byte, as the expected texts show.
TEST(Utf8, LossyDecodingGivesOneReplacementPerMaximalSubpart) {
    // valid is what is_valid_utf8 must say of the raw bytes, not of the decoded text.
    struct Case {
        std::string bytes;
        std::string text;
        bool valid;
    } cases[] = {
        {"", "", true},
        {"plain", "plain", true},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},  // é € 😀
        {"a\xFF" "b", "a" + R + "b", false},
        {"\xFF\xFF", R + R, false},
        {"\xE2\x82", R, false},                    // truncated three-byte sequence: one subpart
        {"\xE2\x82" "a", R + "a", false},
        {"\xF0\x9F\x98", R, false},                // truncated four-byte sequence
        {"\xC0\x80", R + R, false},                // overlong lead is never valid
        {"\xE0\x80\x80", R + R + R, false},        // overlong: E0 needs A0..BF next
        {"\xED\xA0\x80", R + R + R, false},        // surrogate U+D800
        {"\xF4\x90\x80\x80", R + R + R + R, false},  // above U+10FFFF
        {"\xF5\x80", R + R, false},
        {"\x80", R, false},                        // lone continuation byte
        {"\xC3", R, false},                        // cut at the end
        {"\xC3" "\xC3\xA9", R + "\xC3\xA9", false},
        {std::string("a\0b", 3), std::string("a\0b", 3), true},
    };
    for (const Case& c : cases) {
        // The bytes are printed escaped on failure, so a case holding invalid or control bytes can
        // still be told apart.
        EXPECT_EQ(decode_utf8_lossy(c.bytes), c.text) << testing::PrintToString(c.bytes);
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
        // Round trip: whatever went in, the lossy output must validate.
        EXPECT_TRUE(is_valid_utf8(decode_utf8_lossy(c.bytes)));
    }
}

TEST(Utf8, CodePointsAndLatin1) {
    EXPECT_EQ(count_code_points("\xC3\xA9\xE4\xB8\xAD" "a"), 3u);
    EXPECT_EQ(decode_latin1("caf\xE9"), "caf\xC3\xA9");

    std::string out;
    // 0x1F600 needs four bytes, so out grows from 0 to 4.
    append_code_point(out, 0x1F600);
    append_code_point(out, 0xD800);  // a surrogate cannot be written
    EXPECT_EQ(out, "\xF0\x9F\x98\x80" + R);

    std::string text = "\xE2\x82\xAC" "x\xFF";
    std::size_t offset = 0;
    // Each call decodes one code point at offset and moves offset past the bytes it used: 3 here,
    // then 1 for the 'x'.
    EXPECT_EQ(next_code_point(text, offset), U'\u20AC');
    EXPECT_EQ(offset, 3u);
    EXPECT_EQ(next_code_point(text, offset), U'x');
    // The stray byte decodes to U+FFFD and still advances offset to the end, so a loop over
    // next_code_point always terminates.
    EXPECT_EQ(next_code_point(text, offset), U'\uFFFD');
    EXPECT_EQ(offset, text.size());
}

}  // namespace
}  // namespace tarvo
