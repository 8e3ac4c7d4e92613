#include "gui/window_scale.h"

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

// Past these the window is no longer usable: text too small to read, or
// fonts too large for any texture.
constexpr float kSmallestScale = 0.5f;
constexpr float kLargestScale = 4.0f;

float g_scale = 1.0f;

}  // namespace

float usable_scale(float reported) {
    if (!std::isfinite(reported) || reported <= 0) return 1.0f;
    return std::clamp(reported, kSmallestScale, kLargestScale);
}

float ui_scale() { return g_scale; }

void apply_ui_scale(float scale) {
    ImGuiStyle style;  // the toolkit's default sizes, with its dark colours
    if (scale != 1.0f) style.ScaleAllSizes(scale);
    ImGui::GetStyle() = style;
    g_scale = scale;
}

}  // namespace tarvo
