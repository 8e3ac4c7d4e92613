// PNG images through libpng: reading the game's PNG files and writing every
// icon the builder makes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "icons/decoded_image.h"

namespace tarvo {

bool looks_like_png(std::string_view bytes);

// RGB or RGBA (palettes, transparency chunks and grey expanded; 16-bit samples
// reduced to 8); none for a broken file or sizes beyond the side or pixel caps.
std::optional<DecodedImage> decode_png(std::string_view bytes);

// How the builder's icons are written, chosen with the icon build benchmark:
// one Paeth filter on every row at zlib level 3 writes icons nearly as small
// as libpng's per-row choice at level 6, in a third of the time.
struct PngSettings {
    int level = 3;       // zlib level
    int filters = 0x80;  // libpng's PNG_FILTER_* bits: 0x08 none, 0x10 sub, 0x20 up, 0x80 Paeth, 0xF8 all
};
inline constexpr PngSettings kIconPngSettings{};

// The image as a PNG at its size and channel layout; none when libpng fails.
std::optional<std::string> encode_png(const DecodedImage& image, PngSettings settings = kIconPngSettings);

}  // namespace tarvo
