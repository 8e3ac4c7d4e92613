// An image decoded from the game's files, before it becomes a PNG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvo {

struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t channels = 4;          // 3 RGB or 4 RGBA, 8 bits each
    std::vector<std::uint8_t> pixels;   // rows top to bottom, no padding
};

// Image sizes come from outside files: no side may exceed this, and no image
// may hold more pixels than the budget (2048 x 2048; the game's icons are 64
// to 256 pixels a side). Both are checked before any pixel is allocated.
inline constexpr std::uint32_t kMaxImageSide = 16384;
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{4} << 20;

inline bool image_size_ok(std::uint64_t width, std::uint64_t height) {
    return width > 0 && width <= kMaxImageSide && height > 0 && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

}  // namespace tarvo
