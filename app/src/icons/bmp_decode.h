// BMP images. The header is checked here before the pixels are handed to
// stb_image, whose loader would otherwise try other formats (TGA among them)
// on content that is not a BMP.
#pragma once

#include <optional>
#include <string_view>

#include "icons/decoded_image.h"

namespace tarvo {

// A BMP header that stb_image reads as one, with sizes within the cap and
// pixel rows that fit in the file.
bool is_plain_bmp(std::string_view bytes);

// RGB or RGBA pixels; none when the header check or the decoder fails.
std::optional<DecodedImage> decode_bmp(std::string_view bytes);

}  // namespace tarvo
