#include "icons/dds_decode.h"

#include <array>
#include <bit>
#include <cstring>

#include "common/little_endian.h"

namespace tarvo {

namespace {

constexpr std::size_t kHeaderEnd = 128;      // "DDS " and the 124-byte header
constexpr std::size_t kExtendedEnd = 148;    // plus the 20-byte extended header
constexpr std::size_t kHeightAt = 12;
constexpr std::size_t kWidthAt = 16;
constexpr std::size_t kFourCcAt = 84;
constexpr std::size_t kFormatAt = 128;       // the extended header's format number

enum class BlockFormat { dxt1, dxt3, dxt5 };

std::optional<BlockFormat> format_of(std::string_view fourcc, const std::uint8_t* bytes, std::size_t size) {
    if (fourcc == "DXT1") return BlockFormat::dxt1;
    if (fourcc == "DXT3") return BlockFormat::dxt3;
    if (fourcc == "DXT5") return BlockFormat::dxt5;
    if (fourcc != "DX10" || size < kExtendedEnd) return std::nullopt;
    std::uint32_t format = load_le_u32(bytes + kFormatAt);
    if (format >= 70 && format <= 72) return BlockFormat::dxt1;  // BC1 typeless, unorm, srgb
    if (format >= 73 && format <= 75) return BlockFormat::dxt3;  // BC2
    if (format >= 76 && format <= 78) return BlockFormat::dxt5;  // BC3
    return std::nullopt;
}

// One pixel as its bytes R, G, B, A lie in memory (little-endian words).
using Pixel = std::uint32_t;
static_assert(std::endian::native == std::endian::little, "pixels are copied as words");

// 16 pixels of one 4x4 block, row by row.
using Block = std::array<Pixel, 16>;

constexpr Pixel kOpaque = 0xFF000000u;

Pixel pack(unsigned r, unsigned g, unsigned b) { return kOpaque | b << 16 | g << 8 | r; }

struct Rgb {
    unsigned r, g, b;
};

Rgb expand_565(std::uint16_t c) {
    unsigned r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return {r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2};
}

// (wa * a + wb * b) / (wa + wb) per channel.
Pixel mix(Rgb a, Rgb b, unsigned wa, unsigned wb) {
    unsigned sum = wa + wb;
    return pack((wa * a.r + wb * b.r) / sum, (wa * a.g + wb * b.g) / sum, (wa * a.b + wb * b.b) / sum);
}

std::uint8_t mix(std::uint8_t a, std::uint8_t b, unsigned wa, unsigned wb) {
    return static_cast<std::uint8_t>((wa * a + wb * b) / (wa + wb));
}

// The colour half of a block. DXT1 blocks whose first colour is not above the
// second have three colours and transparent black; DXT3 and DXT5 always use four.
void decode_colours(const std::uint8_t* p, bool allow_transparent, Block& out) {
    std::uint16_t c0 = load_le_u16(p);
    std::uint16_t c1 = load_le_u16(p + 2);
    Rgb e0 = expand_565(c0), e1 = expand_565(c1);
    std::array<Pixel, 4> palette{pack(e0.r, e0.g, e0.b), pack(e1.r, e1.g, e1.b), 0, 0};
    if (c0 > c1 || !allow_transparent) {
        palette[2] = mix(e0, e1, 2, 1);
        palette[3] = mix(e0, e1, 1, 2);
    } else {
        palette[2] = mix(e0, e1, 1, 1);
        palette[3] = 0;  // transparent black
    }
    std::uint32_t indices = load_le_u32(p + 4);
    for (int i = 0; i < 16; ++i) out[i] = palette[(indices >> (2 * i)) & 3];
}

void set_alpha(Pixel& pixel, unsigned alpha) { pixel = (pixel & ~kOpaque) | alpha << 24; }

// DXT3: four bits of alpha per pixel.
void decode_explicit_alpha(const std::uint8_t* p, Block& out) {
    std::uint64_t bits = load_le_u64(p);
    for (int i = 0; i < 16; ++i) set_alpha(out[i], ((bits >> (4 * i)) & 15) * 17);
}

// DXT5: two end points and three bits per pixel; eight steps when the first
// is above the second, else six steps plus 0 and 255.
void decode_interpolated_alpha(const std::uint8_t* p, Block& out) {
    std::array<std::uint8_t, 8> alpha{p[0], p[1]};
    if (alpha[0] > alpha[1]) {
        for (unsigned k = 1; k < 7; ++k) alpha[k + 1] = mix(alpha[0], alpha[1], 7 - k, k);
    } else {
        for (unsigned k = 1; k < 5; ++k) alpha[k + 1] = mix(alpha[0], alpha[1], 5 - k, k);
        alpha[6] = 0;
        alpha[7] = 255;
    }
    std::uint64_t bits = load_le_u64(p) >> 16;  // 48 bits of indices
    for (int i = 0; i < 16; ++i) set_alpha(out[i], alpha[(bits >> (3 * i)) & 7]);
}

void decode_block(BlockFormat format, const std::uint8_t* p, Block& out) {
    switch (format) {
        case BlockFormat::dxt1: decode_colours(p, true, out); break;
        case BlockFormat::dxt3:
            decode_colours(p + 8, false, out);
            decode_explicit_alpha(p, out);
            break;
        case BlockFormat::dxt5:
            decode_colours(p + 8, false, out);
            decode_interpolated_alpha(p, out);
            break;
    }
}

}  // namespace

bool looks_like_dds(std::string_view bytes) { return bytes.starts_with("DDS "); }

std::optional<DecodedImage> decode_dds(std::string_view data) {
    if (!looks_like_dds(data) || data.size() < kHeaderEnd) return std::nullopt;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    std::uint32_t height = load_le_u32(bytes + kHeightAt);
    std::uint32_t width = load_le_u32(bytes + kWidthAt);
    auto format = format_of(data.substr(kFourCcAt, 4), bytes, data.size());
    if (!format || !image_size_ok(width, height)) return std::nullopt;

    std::size_t offset = data.substr(kFourCcAt, 4) == "DX10" ? kExtendedEnd : kHeaderEnd;
    std::size_t block_bytes = *format == BlockFormat::dxt1 ? 8 : 16;
    std::size_t blocks_across = (width + 3) / 4;
    std::size_t blocks_down = (height + 3) / 4;
    if (blocks_across * blocks_down * block_bytes > data.size() - offset) return std::nullopt;

    DecodedImage image;
    image.width = width;
    image.height = height;
    image.channels = 4;
    image.pixels.resize(std::size_t{width} * height * 4);
    const std::uint8_t* block_data = bytes + offset;
    Block block;
    for (std::size_t by = 0; by < blocks_down; ++by) {
        for (std::size_t bx = 0; bx < blocks_across; ++bx, block_data += block_bytes) {
            decode_block(*format, block_data, block);
            // Blocks over the right and bottom edges are cropped.
            std::size_t rows = std::min<std::size_t>(4, height - by * 4);
            std::size_t columns = std::min<std::size_t>(4, width - bx * 4);
            for (std::size_t y = 0; y < rows; ++y) {
                std::uint8_t* out = image.pixels.data() + ((by * 4 + y) * width + bx * 4) * 4;
                std::memcpy(out, &block[y * 4], columns * 4);
            }
        }
    }
    return image;
}

}  // namespace tarvo
