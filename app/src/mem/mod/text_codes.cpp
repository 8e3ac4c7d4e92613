/*
 * Converts UTF-8 text to UTF-16 with one closing zero unit, and appends bytes as hex digits.
 */
#include "mem/mod/text_codes.h"

#include "common/utf8.h"

namespace tarvo {

std::u16string to_wide_nul(std::string_view text) {
    std::string valid = decode_utf8_lossy(text);
    std::u16string wide;
    wide.reserve(valid.size() + 1);
    std::size_t offset = 0;
    while (offset < valid.size()) {
        char32_t c = next_code_point(valid, offset);
        // Code points past U+FFFF become a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving
        // 0xD83D then 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            wide.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            wide.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            wide.push_back(static_cast<char16_t>(c));
        }
    }
    wide.push_back(u'\0');
    return wide;
}

void push_hex(std::span<const std::uint8_t> bytes, std::string& text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    text.reserve(text.size() + bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        // High nibble first: byte 0xA7 appends 'a' then '7'.
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 0xF]);
    }
}

}  // namespace tarvo
