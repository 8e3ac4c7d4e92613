/*
 * Trims characters with ICU's White_Space property from both ends of UTF-8 text, reading code
 * points with next_code_point. The result is a view into the caller's text.
 */
#include "common/white_space.h"

#include <unicode/uchar.h>

#include "common/utf8.h"

namespace tarvo {

namespace {

bool is_space_at(std::string_view text, std::size_t& offset) {
    std::size_t next = offset;
    char32_t code_point = next_code_point(text, next);
    // A U+FFFD, from invalid bytes or literal, counts as non-space, so trimming stops there.
    if (code_point == U'\uFFFD' || !u_isUWhiteSpace(static_cast<UChar32>(code_point))) return false;
    offset = next;
    return true;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
    std::size_t begin = 0;
    // The body is empty because is_space_at advances `begin` itself.
    while (begin < text.size() && is_space_at(text, begin)) {
    }
    // Walk forward from `begin`, remembering where the last non-space ended.
    std::size_t end = begin;
    std::size_t offset = begin;
    while (offset < text.size()) {
        if (is_space_at(text, offset)) continue;
        next_code_point(text, offset);
        end = offset;
    }
    return text.substr(begin, end - begin);
}

}  // namespace tarvo
