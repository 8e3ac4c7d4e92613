#include "common/debug_form.h"

#include <unicode/uchar.h>

#include "common/utf8.h"

namespace tarvo {

namespace {

// Code points that are written as \u{..}: the general categories Cc, Cf, Cs, Co,
// Cn, Zl, Zp and Zs except the blank, and combining (grapheme extending) marks.
bool needs_unicode_escape(char32_t c) {
    UChar32 cp = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(cp, UCHAR_GRAPHEME_EXTEND)) return true;
    switch (u_charType(cp)) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
            return true;
        case U_SPACE_SEPARATOR:
            return c != U' ';
        default:
            return false;
    }
}

void append_unicode_escape(std::string& out, char32_t c) {
    static const char kHex[] = "0123456789abcdef";
    std::string digits;
    do {
        digits.insert(digits.begin(), kHex[c & 0xF]);
        c >>= 4;
    } while (c != 0);
    out += "\\u{" + digits + "}";
}

}  // namespace

std::string debug_quoted(std::string_view text) {
    std::string valid;
    if (!is_valid_utf8(text)) {
        // The decoded copy lives in `valid` so that `text` can keep pointing at it until the loop
        // ends.
        valid = decode_utf8_lossy(text);
        text = valid;
    }
    std::string out = "\"";
    std::size_t offset = 0;
    while (offset < text.size()) {
        // `start` keeps the first byte of the code point so that a printable one is copied as its
        // original bytes, however many there are.
        std::size_t start = offset;
        char32_t c = next_code_point(text, offset);
        switch (c) {
            case U'"': out += "\\\""; break;
            case U'\\': out += "\\\\"; break;
            case U'\n': out += "\\n"; break;
            case U'\r': out += "\\r"; break;
            case U'\t': out += "\\t"; break;
            case U'\0': out += "\\0"; break;
            default:
                if (needs_unicode_escape(c)) {
                    append_unicode_escape(out, c);
                } else {
                    out.append(text.substr(start, offset - start));
                }
        }
    }
    return out + "\"";
}

}  // namespace tarvo
