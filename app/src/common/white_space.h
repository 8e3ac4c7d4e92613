// Unicode white space (the White_Space property) at the ends of UTF-8 text.
#pragma once

#include <string_view>

namespace tarvo {

// The text without white space at either end; invalid UTF-8 is never trimmed.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace tarvo
