// Small text conversions of the game client reader.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarvo {

// The UTF-16 code units of a UTF-8 text followed by one zero unit (the form of
// wide-character system names); invalid UTF-8 becomes U+FFFD.
std::u16string to_wide_nul(std::string_view text);

// Appends each byte as two lower-case hexadecimal digits.
void push_hex(std::span<const std::uint8_t> bytes, std::string& text);

}  // namespace tarvo
