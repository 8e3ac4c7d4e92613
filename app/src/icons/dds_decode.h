// DDS textures with DXT1, DXT3 or DXT5 block compression (BC1 to BC3), named
// by the header's four-character code or by the extended header's format.
// Only the first mip level is decoded.
#pragma once

#include <optional>
#include <string_view>

#include "icons/decoded_image.h"

namespace tarvo {

bool looks_like_dds(std::string_view bytes);

// RGBA pixels; none for other DDS variants, sizes beyond the side or pixel caps and data
// shorter than the first level needs.
std::optional<DecodedImage> decode_dds(std::string_view bytes);

}  // namespace tarvo
