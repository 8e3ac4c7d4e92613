// The window's icon, drawn in code.
#pragma once

#include <vector>

namespace tarvo {

inline constexpr int kWindowIconSize = 256;

// 256 x 256 pixels, 4 bytes each (red, green, blue, alpha), row by row from
// the top: an accent-coloured disc on a dark rounded square, with a dark "t".
std::vector<unsigned char> window_icon_pixels();

}  // namespace tarvo
