// Unicode white space and lower-casing for the storage's texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

// The text without Unicode white space (the White_Space property) at either end.
std::string_view trim_white_space(std::string_view text);

// The runs of the text between Unicode white space.
std::vector<std::string_view> white_space_tokens(std::string_view text);

// The full Unicode lower-case mapping of UTF-8 text (invalid bytes become U+FFFD).
std::string lower_case(std::string text);

}  // namespace tarvo
