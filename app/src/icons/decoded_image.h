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

// Image sizes come from outside files: no side may exceed this.
inline constexpr std::uint32_t kMaxImageSide = 16384;

inline bool image_side_ok(std::uint64_t side) { return side > 0 && side <= kMaxImageSide; }

}  // namespace tarvo
