/*
 * Builds image files in memory as byte strings for tests. DDS headers and DXT blocks are laid out
 * little-endian with put_le, and dds_header is shared by dds_file, dds_dx10_file and dxt5_texture.
 * PNGs are written by libpng into a std::string through append_to. BMP, BLP and TGA files are laid
 * out by hand, and stb_image decodes reference PNGs. DXT3 and DXT5 blocks put an 8-byte alpha part
 * before the shared 8-byte colour block.
 */
#include "support/game_images.h"

#include <csetjmp>
#include <stdexcept>

#include <png.h>
#include <stb/stb_image.h>

namespace tarvo::test {

namespace {

// Appends the low `bytes` bytes of value, least significant first: put_le(out, 0x1234, 2) appends
// 0x34 then 0x12. Callers pass 2, 4, 6 or 8.
void put_le(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

// The header is the 4-byte magic plus the 124 bytes it declares: 128 bytes in all when fourcc has
// four characters. fourcc is appended unpadded, so any other length moves every later field and
// the blocks.
std::string dds_header(std::uint32_t width, std::uint32_t height, std::string_view fourcc) {
    std::string out = "DDS ";
    put_le(out, 124, 4);
    put_le(out, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000, 4);  // caps, height, width, pixel format, linear size
    put_le(out, height, 4);
    put_le(out, width, 4);
    put_le(out, 0, 4);                                    // linear size: not needed by readers
    put_le(out, 0, 4);                                    // depth
    put_le(out, 1, 4);                                    // mip levels
    out.append(44, '\0');                                 // reserved
    put_le(out, 32, 4);                                   // pixel format size
    put_le(out, 0x4, 4);                                  // four-character code present
    out += fourcc;
    out.append(20, '\0');                                 // bit counts and masks
    put_le(out, 0x1000, 4);                               // texture
    out.append(16, '\0');
    return out;
}

// libpng's write callback: png_set_write_fn passes &out as the io pointer, so each chunk libpng
// emits is appended to that string.
void append_to(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// The output exists only in the string, so a flush has nothing to do.
void no_flush(png_structp) {}

}  // namespace

// Eight bytes: c0 and c1 as two little-endian bytes each, then indices as four.
std::string dxt_colour_block(std::uint16_t c0, std::uint16_t c1, std::uint32_t indices) {
    std::string out;
    put_le(out, c0, 2);
    put_le(out, c1, 2);
    put_le(out, indices, 4);
    return out;
}

// Sixteen bytes: the whole 64-bit alpha first, then the colour block.
std::string dxt3_block(std::uint64_t alpha, std::uint16_t c0, std::uint16_t c1, std::uint32_t indices) {
    std::string out;
    put_le(out, alpha, 8);
    return out + dxt_colour_block(c0, c1, indices);
}

// Sixteen bytes: a0 and a1 as one byte each, then only the low 48 bits of alpha_indices (16 pixels
// times 3 bits), then the colour block.
std::string dxt5_block(std::uint8_t a0, std::uint8_t a1, std::uint64_t alpha_indices, std::uint16_t c0,
                       std::uint16_t c1, std::uint32_t indices) {
    std::string out;
    out += static_cast<char>(a0);
    out += static_cast<char>(a1);
    put_le(out, alpha_indices, 6);
    return out + dxt_colour_block(c0, c1, indices);
}

std::string dds_file(std::uint32_t width, std::uint32_t height, std::string_view fourcc, std::string_view blocks) {
    return dds_header(width, height, fourcc) + std::string(blocks);
}

// The DX10 extension follows the 128-byte header with five four-byte fields, so the blocks start
// at byte 148.
std::string dds_dx10_file(std::uint32_t width, std::uint32_t height, std::uint32_t format, std::string_view blocks) {
    std::string out = dds_header(width, height, "DX10");
    put_le(out, format, 4);
    put_le(out, 3, 4);  // two-dimensional texture
    put_le(out, 0, 4);
    put_le(out, 1, 4);  // array size
    put_le(out, 0, 4);
    return out + std::string(blocks);
}

std::string dxt5_texture(std::uint32_t width, std::uint32_t height, unsigned seed) {
    // Painted icons are smooth: colours drift across the picture, each block
    // shades between two near colours, and only the frame is see-through.
    constexpr std::uint32_t kShades[] = {0xE4E4E4E4u, 0x1B1B1B1Bu, 0x50A5AFFAu, 0xFFAA5500u};
    // Blocks cover 4 by 4 pixels, rounded up: a side of 64 gives 16 blocks and a side of 66 gives
    // 17.
    const std::uint32_t across = (width + 3) / 4, down = (height + 3) / 4;
    std::string blocks;
    blocks.reserve(std::size_t{across} * down * 16);
    for (std::uint32_t by = 0; by < down; ++by) {
        for (std::uint32_t bx = 0; bx < across; ++bx) {
            // Red runs 0 to 30 across, green 0 to 62 down, and blue follows bx + by; seed shifts
            // each field, so textures with different seeds differ.
            auto r = static_cast<std::uint16_t>((bx * 31 / across + seed) % 32);
            auto g = static_cast<std::uint16_t>((by * 63 / down + seed * 3) % 64);
            auto b = static_cast<std::uint16_t>((bx + by + seed) % 32);
            auto c0 = static_cast<std::uint16_t>(r << 11 | g << 5 | b);
            // c1 is c0 minus 0x0841, or c0 plus 0x0841 when c0 is at most 0x0841, so it stays
            // within 16 bits and never equals c0: c0 = 0 gives c1 = 0x0841.
            auto c1 = static_cast<std::uint16_t>(c0 > 0x0841 ? c0 - 0x0841 : c0 + 0x0841);
            // Border blocks get both alpha end points 0 and index 0, so all their pixels are
            // transparent; inner blocks have both end points 255 and are opaque.
            bool frame = bx == 0 || by == 0 || bx + 1 == across || by + 1 == down;
            std::uint8_t alpha = frame ? 0 : 255;
            // The colour index pattern changes every two blocks in each direction, offset by seed.
            blocks += dxt5_block(alpha, alpha, 0, c0, c1, kShades[(bx / 2 + by / 2 + seed) % 4]);
        }
    }
    return dds_file(width, height, "DXT5", blocks);
}

std::string palette_png(std::uint32_t width, std::uint32_t height, const std::vector<Rgba8>& palette,
                        const std::vector<std::uint8_t>& indices) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::string out;
    std::vector<png_color> colours;
    std::vector<png_byte> alpha;
    for (const Rgba8& c : palette) {
        colours.push_back({c.r, c.g, c.b});
        alpha.push_back(c.a);
    }
    std::vector<png_bytep> rows;
    // Rows point straight into indices, width bytes apart, so indices must hold width * height
    // palette indices. The const_cast only matches libpng's row pointer type.
    for (std::uint32_t y = 0; y < height; ++y) rows.push_back(const_cast<png_bytep>(indices.data() + y * width));
    // setjmp returns non-zero when libpng jumps back on an error; the structs are then freed and
    // the error is thrown.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng failed");
    }
    png_set_write_fn(png, &out, append_to, no_flush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    // tRNS gives each palette entry its own alpha byte, in palette order.
    png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string blank_grey_png(std::uint32_t width, std::uint32_t height, std::size_t padding_bytes) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::string out;
    std::string padding(padding_bytes, '\0');
    // One bit per pixel: a width of 100 takes (100 + 7) / 8 = 13 bytes. The row stays all zero and
    // is reused for every row.
    std::vector<png_byte> row((width + 7) / 8);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng failed");
    }
    png_set_write_fn(png, &out, append_to, no_flush);
    png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Ancillary, private, safe to copy: a reader skips it.
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("paDd"), reinterpret_cast<png_const_bytep>(padding.data()),
                    padding.size());
    // Rows go one at a time, so the full blank image is never built in memory.
    for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string bmp_file(std::uint32_t width, std::uint32_t height, int bits, const std::vector<Rgba8>& pixels) {
    // Rows are padded to a multiple of four bytes: 16 pixels at 24 bits give (384 + 31) / 32 * 4 =
    // 48 bytes, and 5 pixels give 16 (15 plus one byte of padding).
    std::uint32_t row_bytes = (width * static_cast<std::uint32_t>(bits) + 31) / 32 * 4;
    std::string out = "BM";
    // 54 is the 14-byte file header plus the 40-byte info header.
    put_le(out, 54 + row_bytes * height, 4);
    put_le(out, 0, 4);
    put_le(out, 54, 4);  // pixels follow the two headers
    put_le(out, 40, 4);
    put_le(out, width, 4);
    put_le(out, height, 4);
    put_le(out, 1, 2);
    put_le(out, static_cast<std::uint64_t>(bits), 2);
    put_le(out, 0, 4);   // no compression
    put_le(out, row_bytes * height, 4);
    // The last 16 bytes of the info header (resolutions and palette counts) stay zero.
    out.append(16, '\0');
    // A positive height means bottom-up rows, so y runs from height - 1 down to 0, while pixels is
    // read top-down with width * height entries.
    for (std::uint32_t y = height; y-- > 0;) {
        std::size_t start = out.size();
        for (std::uint32_t x = 0; x < width; ++x) {
            const Rgba8& p = pixels[y * width + x];
            // Each pixel is written as B, G, R, then A only at 32 bits.
            out += static_cast<char>(p.b);
            out += static_cast<char>(p.g);
            out += static_cast<char>(p.r);
            if (bits == 32) out += static_cast<char>(p.a);
        }
        // Pads the row with zeros up to row_bytes.
        out.append(start + row_bytes - out.size(), '\0');
    }
    return out;
}

std::string blp_file() {
    std::string out = "BLP2";
    put_le(out, 1, 4);   // compressed
    out += '\x02';       // DXT
    out += '\x08';
    out += '\x07';
    out += '\x01';
    put_le(out, 64, 4);
    put_le(out, 64, 4);
    // After the header fields and a 64 by 64 size come only 128 bytes of 0x11.
    out.append(128, '\x11');
    return out;
}

// An 18-byte header: three type bytes, nine zero bytes, width and height as two bytes each, then
// the bits and descriptor bytes. Every pixel byte is 0x7f.
std::string tga_file(std::uint32_t width, std::uint32_t height) {
    std::string out;
    out += '\0';          // no id
    out += '\0';          // no colour map
    out += '\x02';        // uncompressed true colour
    out.append(9, '\0');
    put_le(out, width, 2);
    put_le(out, height, 2);
    out += '\x20';        // 32 bits
    out += '\x08';
    out.append(std::size_t{width} * height * 4, '\x7f');
    return out;
}

// stb_image is asked for 4 channels, so the buffer is RGBA whatever the file holds, while channels
// keeps the file's own count. The buffer is copied into Rgba8 values and freed before returning.
ReferenceImage decode_reference_png(std::string_view png) {
    ReferenceImage image;
    unsigned char* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()),
                                                  static_cast<int>(png.size()), &image.width, &image.height,
                                                  &image.channels, 4);
    if (pixels == nullptr) throw std::runtime_error("not a PNG stb_image reads");
    for (int i = 0; i < image.width * image.height; ++i) {
        image.pixels.push_back({pixels[4 * i], pixels[4 * i + 1], pixels[4 * i + 2], pixels[4 * i + 3]});
    }
    stbi_image_free(pixels);
    return image;
}

}  // namespace tarvo::test
