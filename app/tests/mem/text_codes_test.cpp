/*
 * Checks two text helpers. to_wide_nul turns UTF-8 into UTF-16 ending in exactly one zero unit,
 * and push_hex appends two lower-case hex digits per byte to a string that already holds text.
 */
#include <gtest/gtest.h>

#include "mem/mod/text_codes.h"

namespace tarvo {
namespace {

TEST(TextCodes, WideTextEndsWithOneZeroUnit) {
    struct Case {
        const char* text;
        std::u16string wide;
    } cases[] = {
        {"", std::u16string(1, u'\0')},
        {"War3", std::u16string(u"War3") + u'\0'},
        {"\xC5\x81\xC3\xB3" "d\xC5\xBA", std::u16string(u"\u0141\u00F3d\u017A") + u'\0'},
        {"\xF0\x9F\x8E\xAE", std::u16string(u"\U0001F3AE") + u'\0'},  // a surrogate pair
        {"a\xFF", std::u16string(u"a\uFFFD") + u'\0'},
    };
    // Empty input still yields a single zero unit. A four-byte sequence becomes two units, and a
    // stray 0xFF byte becomes U+FFFD, so the expected lengths are 1, 5, 5, 3 and 3.
    for (const Case& c : cases) EXPECT_EQ(to_wide_nul(c.text), c.wide) << c.text;
}

TEST(TextCodes, PushHexAppendsLowerCaseDigits) {
    std::string text = "key:";
    std::uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    push_hex(bytes, text);
    EXPECT_EQ(text, "key:000fa0ff");
    // An empty byte span appends nothing and leaves the earlier text as it was.
    push_hex({}, text);
    EXPECT_EQ(text, "key:000fa0ff");
}

}  // namespace
}  // namespace tarvo
