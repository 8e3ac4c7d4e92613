// UTF-8 text helpers. Text is UTF-8 everywhere in the program; outside bytes
// (game memory, files, arguments) are checked or decoded lossily here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

bool is_valid_utf8(std::string_view bytes);

// Decodes with one U+FFFD for each maximal invalid subpart (the Unicode and
// WHATWG rule), so "\xE2\x82" gives one replacement and "\xFF\xFF" two.
std::string decode_utf8_lossy(std::string_view bytes);

// Each byte is the code point of the same value.
std::string decode_latin1(std::string_view bytes);

// Appends the UTF-8 form of a code point (an invalid one as U+FFFD).
void append_code_point(std::string& out, char32_t code_point);

// Reads the code point at `offset` of valid UTF-8 text and moves `offset` past it;
// returns U+FFFD and moves by one byte on an invalid sequence.
char32_t next_code_point(std::string_view text, std::size_t& offset);

std::size_t count_code_points(std::string_view text);

}  // namespace tarvo
