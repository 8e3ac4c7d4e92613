// convert_image_to_png over arbitrary bytes: a PNG or nothing, never a crash,
// and never an image beyond the side and pixel caps.
#include <cstddef>
#include <cstdint>

#include "icons/image_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto image = tarvo::decode_image(bytes);
    if (image) {
        if (!tarvo::image_size_ok(image->width, image->height)) __builtin_trap();
        if (image->pixels.size() != std::size_t{image->width} * image->height * image->channels) __builtin_trap();
        if (!tarvo::convert_image_to_png(bytes)) __builtin_trap();
    }
    return 0;
}
