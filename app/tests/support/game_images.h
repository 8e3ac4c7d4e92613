// Image files made by test code: DDS textures from chosen DXT blocks, PNG
// (palette with transparency), BMP of 24 and 32 bits, and the BLP and TGA
// files the icon builder must refuse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::test {

// One 8-byte DXT colour block: two RGB565 end points and 2-bit indices
// (pixel i at bits 2i, row by row).
std::string dxt_colour_block(std::uint16_t c0, std::uint16_t c1, std::uint32_t indices);
// DXT3: 4-bit alpha per pixel (pixel i at bits 4i), then the colour block.
std::string dxt3_block(std::uint64_t alpha, std::uint16_t c0, std::uint16_t c1, std::uint32_t indices);
// DXT5: two alpha end points and 3-bit indices (pixel i at bits 3i), then the colour block.
std::string dxt5_block(std::uint8_t a0, std::uint8_t a1, std::uint64_t alpha_indices, std::uint16_t c0,
                       std::uint16_t c1, std::uint32_t indices);

// A DDS file: "DDS ", the header with this size and four-character code, then the blocks.
std::string dds_file(std::uint32_t width, std::uint32_t height, std::string_view fourcc, std::string_view blocks);
// The same with the extended header ("DX10") naming a format number (BC1 = 71).
std::string dds_dx10_file(std::uint32_t width, std::uint32_t height, std::uint32_t format, std::string_view blocks);
// A DXT5 texture of one repeated block, as the benchmark's icons.
std::string dxt5_texture(std::uint32_t width, std::uint32_t height, unsigned seed);

struct Rgba8 {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba8&) const = default;
};

// An 8-bit palette PNG with a tRNS chunk giving the first entries' alpha.
std::string palette_png(std::uint32_t width, std::uint32_t height, const std::vector<Rgba8>& palette,
                        const std::vector<std::uint8_t>& indices);
// A 1-bit grey PNG of blank rows, written row by row, with a private chunk of
// `padding_bytes` zeros before its image data: a small file that claims a
// large image and is long enough to be believed.
std::string blank_grey_png(std::uint32_t width, std::uint32_t height, std::size_t padding_bytes);
// An uncompressed bottom-up BMP of 24 or 32 bits per pixel.
std::string bmp_file(std::uint32_t width, std::uint32_t height, int bits, const std::vector<Rgba8>& pixels);
// A BLP2 texture header with a little data, and an uncompressed true-colour TGA.
std::string blp_file();
std::string tga_file(std::uint32_t width, std::uint32_t height);

// An RGBA PNG decoded by stb_image, apart from the program's own reader.
struct ReferenceImage {
    int width = 0;
    int height = 0;
    int channels = 0;  // in the file
    std::vector<Rgba8> pixels;
};
ReferenceImage decode_reference_png(std::string_view png);

}  // namespace tarvo::test
