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
// reduced to 8); none for a broken file or sizes beyond the cap.
std::optional<DecodedImage> decode_png(std::string_view bytes);

// The zlib level of the icons the builder writes, chosen with the icon build
// benchmark: icons are made once per start and served from memory.
inline constexpr int kIconPngLevel = 1;

// The image as a PNG at its size and channel layout; none when libpng fails.
std::optional<std::string> encode_png(const DecodedImage& image, int level = kIconPngLevel);

}  // namespace tarvo
