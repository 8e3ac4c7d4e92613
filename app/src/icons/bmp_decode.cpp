/*
 * Decodes BMP files only after its own header check passes. read_header reads the file header and
 * an info header of one of five known sizes. is_plain_bmp then limits bit depth, compression and
 * image size, and makes sure the pixel rows lie within the data. Only after that does decode_bmp
 * hand the bytes to stb_image, copy the pixels into a DecodedImage and free stb_image's buffer
 * through StbFree.
 */
#include "icons/bmp_decode.h"

#include <cstdlib>
#include <memory>

#include <stb/stb_image.h>

#include "common/little_endian.h"

namespace tarvo {

namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kCoreHeaderBytes = 12;  // the oldest header: 16-bit sizes

struct BmpHeader {
    std::uint32_t pixel_offset = 0;
    std::uint32_t header_bytes = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;  // negative: rows top to bottom
    std::uint32_t bits = 0;
    std::uint32_t compression = 0;
};

std::optional<BmpHeader> read_header(std::string_view data) {
    // The 26 bytes checked here cover the file header and the smallest info header; larger info
    // headers are checked against their own size below.
    if (!data.starts_with("BM") || data.size() < kFileHeaderBytes + kCoreHeaderBytes) return std::nullopt;
    const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
    BmpHeader header;
    // The offset of the pixels is at byte 10 of the file header, and the info header's size at
    // byte 14.
    header.pixel_offset = load_le_u32(p + 10);
    header.header_bytes = load_le_u32(p + 14);
    switch (header.header_bytes) {
        case 12:
            // The core header holds unsigned 16-bit sizes, so its height is never negative.
            header.width = load_le_u16(p + 18);
            header.height = load_le_u16(p + 20);
            // The plane count must be 1.
            if (load_le_u16(p + 22) != 1) return std::nullopt;
            header.bits = load_le_u16(p + 24);
            return header;
        case 40:
        case 56:
        case 108:
        case 124:
            if (data.size() < kFileHeaderBytes + header.header_bytes) return std::nullopt;
            // The 32-bit sizes are signed, so a negative height survives the cast, and the int64
            // fields can hold its magnitude.
            header.width = static_cast<std::int32_t>(load_le_u32(p + 18));
            header.height = static_cast<std::int32_t>(load_le_u32(p + 22));
            if (load_le_u16(p + 26) != 1) return std::nullopt;
            header.bits = load_le_u16(p + 28);
            header.compression = load_le_u32(p + 30);
            return header;
        default: return std::nullopt;  // stb_image would not take it for a BMP
    }
}

struct StbFree {
    void operator()(unsigned char* pixels) const { stbi_image_free(pixels); }
};

}  // namespace

bool is_plain_bmp(std::string_view data) {
    auto header = read_header(data);
    if (!header) return false;
    // A negative height means rows stored top to bottom; only its magnitude matters for the size
    // checks.
    std::int64_t height = header->height < 0 ? -header->height : header->height;
    if (header->width < 0) return false;
    if (!image_size_ok(static_cast<std::uint64_t>(header->width), static_cast<std::uint64_t>(height))) return false;
    switch (header->bits) {
        case 1: case 4: case 8: case 24: break;
        case 16: case 32: break;
        default: return false;
    }
    // Uncompressed rows, or bit masks for 16 and 32 bits; the run-length forms are not read.
    bool masks = header->compression == 3 && (header->bits == 16 || header->bits == 32);
    if (header->compression != 0 && !masks) return false;
    // Each row is padded to a multiple of 4 bytes. Example: width 3 at 24 bits gives (72 + 31) /
    // 32 * 4 = 12 bytes.
    std::uint64_t row_bytes = (static_cast<std::uint64_t>(header->width) * header->bits + 31) / 32 * 4;
    std::uint64_t pixel_bytes = row_bytes * static_cast<std::uint64_t>(height);
    // The pixels must start after both headers and fit between their offset and the end of the
    // data. The subtraction cannot wrap, because the offset has already been checked against
    // data.size().
    return header->pixel_offset >= kFileHeaderBytes + header->header_bytes && header->pixel_offset <= data.size() &&
           pixel_bytes <= data.size() - header->pixel_offset;
}

std::optional<DecodedImage> decode_bmp(std::string_view data) {
    // Running this check first keeps stb_image from reading the bytes as some other format.
    if (!is_plain_bmp(data)) return std::nullopt;
    int width = 0, height = 0, channels = 0;
    std::unique_ptr<unsigned char, StbFree> pixels(stbi_load_from_memory(
        reinterpret_cast<const stbi_uc*>(data.data()), static_cast<int>(data.size()), &width, &height, &channels, 0));
    // The last argument 0 keeps the file's own channel count, and only 3 or 4 is accepted. The
    // size is checked again on the decoder's own numbers.
    if (!pixels || (channels != 3 && channels != 4) || width < 0 || height < 0 ||
        !image_size_ok(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))) {
        return std::nullopt;
    }
    DecodedImage image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    image.channels = static_cast<std::uint8_t>(channels);
    // Copies width × height × channels bytes before StbFree releases stb_image's buffer.
    image.pixels.assign(pixels.get(), pixels.get() + std::size_t{image.width} * image.height * image.channels);
    return image;
}

}  // namespace tarvo
