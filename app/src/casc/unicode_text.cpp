/*
 * Provides white-space trimming, tokenizing and lower-casing for UTF-8 text, using ICU's
 * White_Space property to decide what counts as space. Scans move one code point at a time with
 * next_code_point. white_space_before finds the code point that ends at a position by stepping
 * back over continuation bytes. lower_case takes an ASCII-only path and falls back to ICU's
 * root-locale mapping at the first non-ASCII byte.
 */
#include "casc/unicode_text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "common/utf8.h"

namespace tarvo {

namespace {

// Byte length of the white space that starts at `offset`, 0 when none does.
std::size_t white_space_at(std::string_view text, std::size_t offset) {
    std::size_t next = offset;
    char32_t code_point = next_code_point(text, next);
    return u_isUWhiteSpace(static_cast<UChar32>(code_point)) ? next - offset : 0;
}

// Byte length of the white space that ends at `end`, 0 when none does.
std::size_t white_space_before(std::string_view text, std::size_t end) {
    // Callers pass end > 0, so the first decrement cannot wrap.
    std::size_t start = end;
    // A UTF-8 sequence is at most four bytes: step back over continuation bytes.
    do {
        --start;
    } while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80);
    std::size_t length = white_space_at(text, start);
    // The code point read from `start` must end exactly at `end`; otherwise a stray byte could be
    // matched against a longer sequence.
    return start + length == end ? length : 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t length = white_space_at(text, begin);
        if (length == 0) break;
        begin += length;
    }
    std::size_t end = text.size();
    // Stopping at `begin` keeps the backward scan out of space already trimmed from the front, so
    // all-space text yields an empty view.
    while (end > begin) {
        std::size_t length = white_space_before(text, end);
        if (length == 0) break;
        end -= length;
    }
    return text.substr(begin, end - begin);
}

std::vector<std::string_view> white_space_tokens(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t offset = 0;
    std::size_t token_start = std::string_view::npos;
    while (offset < text.size()) {
        std::size_t length = white_space_at(text, offset);
        if (length > 0) {
            // A token closes at each white-space run, so "a  b" gives "a" and "b" with no empty
            // tokens between.
            if (token_start != std::string_view::npos) tokens.push_back(text.substr(token_start, offset - token_start));
            token_start = std::string_view::npos;
            offset += length;
            continue;
        }
        if (token_start == std::string_view::npos) token_start = offset;
        std::size_t next = offset;
        next_code_point(text, next);
        offset = next;
    }
    if (token_start != std::string_view::npos) tokens.push_back(text.substr(token_start));
    return tokens;
}

std::string lower_case(std::string text) {
    bool ascii = true;
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            // The ASCII letters already lowered are unaffected by ICU, which now maps the whole
            // text.
            break;
        }
    }
    if (ascii) return text;
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

}  // namespace tarvo
