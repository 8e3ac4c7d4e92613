// The overlay page: one self-contained HTML document (style sheet and script
// inline) that the overlay servers answer at "/overlay".
#pragma once

#include <string_view>

namespace tarvo {

// The page's UTF-8 bytes, embedded from overlay.html at build time.
std::string_view overlay_page_html();

}  // namespace tarvo
