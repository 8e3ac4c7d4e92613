#include "gui/window_icon.h"

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

struct Rgb {
    float r, g, b;
};

constexpr Rgb kDark = {30, 30, 34};
constexpr Rgb kAccent = {245, 166, 35};

// Coverage (0..1) of a pixel by a shape, from the signed distance to its edge
// (negative inside), smoothed over one pixel.
float coverage(float distance) { return std::clamp(0.5f - distance, 0.0f, 1.0f); }

// Signed distance to a box with rounded corners, centred at (cx, cy), with
// half sizes hx and hy.
float box_distance(float x, float y, float cx, float cy, float hx, float hy, float radius = 0.0f) {
    float qx = std::abs(x - cx) - (hx - radius);
    float qy = std::abs(y - cy) - (hy - radius);
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
}

Rgb mix(Rgb under, Rgb over, float amount) {
    return {under.r + (over.r - under.r) * amount, under.g + (over.g - under.g) * amount,
            under.b + (over.b - under.b) * amount};
}

}  // namespace

std::vector<unsigned char> window_icon_pixels() {
    constexpr int n = kWindowIconSize;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(n) * n * 4);
    for (int row = 0; row < n; ++row) {
        for (int column = 0; column < n; ++column) {
            float x = static_cast<float>(column) + 0.5f - n / 2.0f;
            float y = static_cast<float>(row) + 0.5f - n / 2.0f;
            float alpha = coverage(box_distance(x, y, 0, 0, 126.0f, 126.0f, 40.0f));
            Rgb colour = mix(kDark, kAccent, coverage(std::hypot(x, y) - 96.0f));
            // The "t": a stem and a cross bar.
            float stem = box_distance(x, y, 0, -2.0f, 14.0f, 64.0f, 4.0f);
            float bar = box_distance(x, y, 0, -18.0f, 46.0f, 12.0f, 4.0f);
            colour = mix(colour, kDark, coverage(std::min(stem, bar)));
            unsigned char* pixel = &pixels[(static_cast<std::size_t>(row) * n + column) * 4];
            pixel[0] = static_cast<unsigned char>(colour.r);
            pixel[1] = static_cast<unsigned char>(colour.g);
            pixel[2] = static_cast<unsigned char>(colour.b);
            pixel[3] = static_cast<unsigned char>(alpha * 255.0f);
        }
    }
    return pixels;
}

}  // namespace tarvo
