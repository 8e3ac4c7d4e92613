/*
 * Code-point work runs on next_code_point, which reads one code point at an offset and moves the
 * offset past it. Functions that must cope with invalid input either decode it lossily first or
 * walk only forwards. White space is ICU's White_Space property, and lower-casing uses an ICU case
 * map with the root locale.
 */
#include "common/text.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>

#include "common/utf8.h"

namespace tarvo {

namespace {

char ascii_lower_char(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

// Pads by code points, not bytes: "äb" is three bytes but two code points, so width 4 adds two
// blanks.
std::string blanks_to(std::string_view text, std::size_t width) {
    std::size_t length = count_code_points(text);
    return std::string(length < width ? width - length : 0, ' ');
}

}  // namespace

std::string align_left(std::string_view text, std::size_t width) { return std::string(text) + blanks_to(text, width); }

std::string align_right(std::string_view text, std::size_t width) { return blanks_to(text, width) + std::string(text); }

std::string terminal_text(std::string_view text) {
    // Decoding first means every code point read below is valid.
    std::string decoded = decode_utf8_lossy(text);
    std::string out;
    out.reserve(decoded.size());
    std::size_t offset = 0;
    while (offset < decoded.size()) {
        char32_t c = next_code_point(decoded, offset);
        bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        append_code_point(out, control ? char32_t{0xFFFD} : c);
    }
    return out;
}

std::string_view trim_white_space_start(std::string_view text) {
    std::size_t offset = 0;
    while (offset < text.size()) {
        // The read advances a copy, so at the first code point that is not white space, offset
        // still points at its start.
        std::size_t next = offset;
        if (!is_white_space(next_code_point(text, next))) break;
        offset = next;
    }
    return text.substr(offset);
}

std::string_view trim_white_space_end(std::string_view text) {
    // An ASCII byte is a code point of its own even in invalid input, so a tail
    // of ASCII bytes can be trimmed from the back without decoding the text.
    std::size_t tail = text.size();
    while (tail > 0 && static_cast<unsigned char>(text[tail - 1]) < 0x80) {
        if (!is_white_space(static_cast<unsigned char>(text[tail - 1]))) return text.substr(0, tail);
        --tail;
    }
    text = text.substr(0, tail);
    // Walk forwards (UTF-8 cannot be decoded backwards safely on invalid input)
    // and remember where the last code point that is not white space ended.
    std::size_t end = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        char32_t c = next_code_point(text, offset);
        // offset is already past the code point here, so end marks where it stops. For "a"
        // followed by an ideographic space, end stays 1 and the space is cut.
        if (!is_white_space(c)) end = offset;
    }
    return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) { return trim_white_space_end(trim_white_space_start(text)); }

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower_char(c);
    return out;
}

bool ascii_equal_ignore_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower_char(x) == ascii_lower_char(y);
           });
}

bool ascii_contains_ignore_case(std::string_view haystack, std::string_view needle) {
    auto found = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                             [](char x, char y) { return ascii_lower_char(x) == ascii_lower_char(y); });
    // For an empty needle, std::search returns the haystack's start, which equals its end when the
    // haystack is empty too, so the empty needle is checked on its own.
    return needle.empty() || found != haystack.end();
}

std::string unicode_lower(std::string_view text) {
    std::string valid = decode_utf8_lossy(text);
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* map = ucasemap_open("", U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) return valid;
    // Lower-casing can lengthen the text, so 16 spare bytes are given. On overflow ICU reports the
    // needed length; the buffer takes that size and the second attempt writes into it.
    std::string out(valid.size() + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        status = U_ZERO_ERROR;
        int32_t length = ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), valid.data(),
                                              static_cast<int32_t>(valid.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(static_cast<std::size_t>(length));
            continue;
        }
        if (U_FAILURE(status)) break;
        out.resize(static_cast<std::size_t>(length));
        ucasemap_close(map);
        return out;
    }
    // On any ICU failure the lossily decoded text is returned unchanged; the case map is closed on
    // every path.
    ucasemap_close(map);
    return valid;
}

}  // namespace tarvo
