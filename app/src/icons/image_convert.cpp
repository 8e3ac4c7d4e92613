/*
 * Picks a decoder from the bytes' opening signature: DDS first, then PNG, then a leading "BM" for
 * BMP. Whatever decodes is re-encoded as PNG; unknown content or a failed decode gives nothing.
 */
#include "icons/image_convert.h"

#include "icons/bmp_decode.h"
#include "icons/dds_decode.h"
#include "icons/png_codec.h"

namespace tarvo {

std::optional<DecodedImage> decode_image(std::string_view bytes) {
    if (looks_like_dds(bytes)) return decode_dds(bytes);
    if (looks_like_png(bytes)) return decode_png(bytes);
    if (bytes.starts_with("BM")) return decode_bmp(bytes);
    return std::nullopt;
}

std::optional<std::string> convert_image_to_png(std::string_view bytes) {
    auto image = decode_image(bytes);
    if (!image) return std::nullopt;
    return encode_png(*image);
}

}  // namespace tarvo
