/*
 * Reads and writes PNG through libpng. decode_png uses the simplified png_image API: it reads the
 * header, rejects sizes beyond the caps or the deflate ratio before allocating, then has libpng
 * convert into an 8-bit RGB or RGBA buffer. encode_png validates the image, points one row pointer
 * at each pixel row and passes them to write_png_rows, whose libpng calls run under setjmp.
 * PngWriter frees the write state on every exit.
 */
#include "icons/png_codec.h"

#include <csetjmp>
#include <cstring>

#include <png.h>

namespace tarvo {

namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// Deflate cannot shrink data by more than about 1032:1, so a header that
// claims more pixels than that from the file's length is a lie.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

// Owns the libpng write and info structs so every return of encode_png frees them; info is passed
// to the destroy call only once it exists.
struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriter() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

void append_to_string(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

void no_flush(png_structp) {}

// Writes with setjmp error handling; no C++ object with a destructor may live
// in this frame between setjmp and the end.
bool write_png_rows(PngWriter& writer, const DecodedImage& image, PngSettings settings, std::string& out,
                    std::vector<png_bytep>& rows) {
    // A libpng error longjmps back here and returns false; out and rows live in encode_png's
    // frame, so no destructor is skipped.
    if (setjmp(png_jmpbuf(writer.png))) return false;
    png_set_write_fn(writer.png, &out, append_to_string, no_flush);
    png_set_compression_level(writer.png, settings.level);
    png_set_filter(writer.png, PNG_FILTER_TYPE_BASE, settings.filters);
    png_set_IHDR(writer.png, writer.info, image.width, image.height, 8,
                 image.channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writer.png, writer.info);
    png_write_image(writer.png, rows.data());
    png_write_end(writer.png, writer.info);
    return true;
}

}  // namespace

bool looks_like_png(std::string_view bytes) { return bytes.starts_with(kPngSignature); }

std::optional<DecodedImage> decode_png(std::string_view bytes) {
    if (!looks_like_png(bytes)) return std::nullopt;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return std::nullopt;
    bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // The product is 64-bit so large headers cannot overflow it. Example: a 2,000-byte file may
    // claim at most 2,064,000 pixel bytes.
    std::uint64_t pixel_bytes = std::uint64_t{png.width} * png.height * (alpha ? 4 : 3);
    if (!image_size_ok(png.width, png.height) || pixel_bytes > bytes.size() * kMaxDeflateRatio) {
        png_image_free(&png);
        return std::nullopt;
    }
    DecodedImage image;
    image.width = png.width;
    image.height = png.height;
    image.channels = alpha ? 4 : 3;
    image.pixels.resize(pixel_bytes);
    // A row stride of 0 lets libpng use width times channels, the layout the buffer above was
    // sized for.
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
        png_image_free(&png);
        return std::nullopt;
    }
    return image;
}

std::optional<std::string> encode_png(const DecodedImage& image, PngSettings settings) {
    if (!image_size_ok(image.width, image.height) || (image.channels != 3 && image.channels != 4) ||
        image.pixels.size() != std::size_t{image.width} * image.height * image.channels) {
        return std::nullopt;
    }
    PngWriter writer;
    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (writer.png == nullptr) return std::nullopt;
    writer.info = png_create_info_struct(writer.png);
    if (writer.info == nullptr) return std::nullopt;

    // Row y starts y * width * channels bytes in: row 2 of a 64-wide RGBA image begins at byte
    // 512.
    std::vector<png_bytep> rows(image.height);
    std::size_t stride = std::size_t{image.width} * image.channels;
    auto* pixels = const_cast<png_bytep>(image.pixels.data());  // libpng only reads the rows
    for (std::uint32_t y = 0; y < image.height; ++y) rows[y] = pixels + y * stride;
    std::string out;
    // A guess of a quarter of the raw size plus room for headers, to cut regrowth while libpng
    // appends.
    out.reserve(image.pixels.size() / 4 + 128);
    if (!write_png_rows(writer, image, settings, out, rows)) return std::nullopt;
    return out;
}

}  // namespace tarvo
