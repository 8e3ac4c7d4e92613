// Text helpers that count code points and follow Unicode where the reports and
// the store need it; ASCII-only comparisons are named as such.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvo {

// "{:<N}" and "{:>N}": blanks after or before the text up to `width` code points
// (not display width: a CJK letter counts one). A wider text is not cut.
std::string align_left(std::string_view text, std::size_t width);
std::string align_right(std::string_view text, std::size_t width);

// The text as a terminal may print it: invalid UTF-8 decoded lossily, and
// each control character (U+0000 to U+001F, U+007F to U+009F) replaced by
// U+FFFD, so that names from other players can neither move the cursor nor
// recolour the terminal. Every replacement is one code point wide.
std::string terminal_text(std::string_view text);

// Removes Unicode white space (the White_Space property: tab, line feed,
// carriage return, blank, no-break space, ideographic space and the like).
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_start(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);

// A to Z become a to z; every other byte stays.
std::string ascii_lower(std::string_view text);
bool ascii_equal_ignore_case(std::string_view a, std::string_view b);
// Whether `needle` occurs in `haystack` ignoring ASCII case; an empty needle
// always does.
bool ascii_contains_ignore_case(std::string_view haystack, std::string_view needle);

// The full Unicode lower-case mapping, independent of any locale ("ÄÖ" -> "äö",
// a final capital sigma becomes "ς"). Invalid UTF-8 is decoded lossily first.
std::string unicode_lower(std::string_view text);

}  // namespace tarvo
