// Texts that several probe reports write the same way.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarvo {

// Two lower-case hexadecimal digits per byte ("0a", "ff").
std::vector<std::string> hex_byte_texts(std::span<const std::uint8_t> bytes);

// A reading in seconds as h:mm:ss ("0:12:34" for 754.9); "-" when it is not
// finite or below zero. Whole seconds, truncated; a reading beyond u64
// seconds counts as the largest u64.
std::string hms_text(double seconds);

}  // namespace tarvo
