// Sizes in the window's code are points. On a display that the system
// scales (a 4K screen at 200 %), a point is more than one pixel: the window's
// content scale. The font step builds the fonts at their point size times
// the scale and sets the toolkit's style to match; the layout's own sizes go
// through `points`. Window thread only.
#pragma once

#include <imgui.h>

namespace tarvo {

struct WindowSize {
    int width = 0;
    int height = 0;
};

// The window's inner size when it opens, and the least it may be made, in points.
inline constexpr WindowSize kInitialWindowPoints{1000, 660};
inline constexpr WindowSize kMinimumWindowPoints{640, 480};

// A content scale as the window system reports it, made usable: from 0.5 to
// 4; 1 for a value that is not a number or not positive.
float usable_scale(float reported);

// Pixels per point, as last applied (1 until then).
float ui_scale();

// Sets the scale and the toolkit's style: the dark style with every size
// scaled (at 1, the toolkit's style as it comes).
void apply_ui_scale(float scale);

// `size` points in pixels.
inline float points(float size) { return size * ui_scale(); }
inline ImVec2 points(ImVec2 size) { return ImVec2(points(size.x), points(size.y)); }

}  // namespace tarvo
