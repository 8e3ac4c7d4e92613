// One candidate image file of the game into PNG bytes: DDS (DXT1, DXT3,
// DXT5), PNG and BMP, recognised by their content alone. Anything else, BLP
// and TGA included, gives no icon.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "icons/decoded_image.h"

namespace tarvo {

std::optional<DecodedImage> decode_image(std::string_view bytes);

std::optional<std::string> convert_image_to_png(std::string_view bytes);

}  // namespace tarvo
