/*
 * Locates a system font to merge behind the window's own for Chinese and Korean text.
 * find_cjk_font tries each name from cjk_font_names inside the "Fonts" folder of the search's
 * windows folder, then each stand_ins path, and returns the first file read_font accepts.
 * read_font reads at most kMaxFontBytes and keeps the bytes only when is_usable_font passes; that
 * check tests the header and every table directory entry against the byte count before the
 * rasteriser opens them.
 */
#include "gui/fonts/font_files.h"

#include <array>
#include <cstdint>
#include <cstdlib>

#include <stb_truetype.h>

#include "platform/file_read.h"
#include "common/utf8.h"

namespace tarvo {

namespace {

constexpr std::array<const char*, 4> CHINESE_FONTS = {"Deng.ttf", "simhei.ttf", "msyh.ttc", "simsun.ttc"};
constexpr std::array<const char*, 3> KOREAN_FONTS = {"malgun.ttf", "malgunsl.ttf", "gulim.ttc"};

constexpr const char* STAND_IN_FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// The largest system font read; the Windows CJK collections are under 40 MiB.
constexpr std::uint64_t kMaxFontBytes = 64u << 20;

// Reads `width` bytes from `at` as a big-endian number; the caller keeps them in range. Bytes 0x01
// 0x02 with width 2 give 258.
std::uint32_t big_endian(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::shared_ptr<const FontFile> read_font(const std::filesystem::path& path) {
    Result<std::string> bytes = read_file_bytes(path, kMaxFontBytes);
    // A read error, an oversized file or bytes that are no usable font give null, and the caller
    // moves on to the next candidate.
    if (!bytes || !is_usable_font(*bytes)) return nullptr;
    return std::make_shared<const FontFile>(FontFile{path.string(), std::move(bytes.value())});
}

}  // namespace

FontSearch font_search_from_environment() {
    FontSearch search{"C:\\Windows", {STAND_IN_FONT}};
    // getenv may return null; a value that is not valid UTF-8 is ignored and the default stays.
    if (const char* windir = std::getenv("WINDIR"); windir && is_valid_utf8(windir)) search.windows_folder = windir;
    return search;
}

std::span<const char* const> cjk_font_names(Lang lang) {
    switch (lang) {
        case Lang::zh_hans: return CHINESE_FONTS;
        case Lang::ko: return KOREAN_FONTS;
        case Lang::en:
        case Lang::pl: break;
    }
    return {};
}

std::shared_ptr<const FontFile> find_cjk_font(const FontSearch& search, Lang lang) {
    std::span<const char* const> names = cjk_font_names(lang);
    if (names.empty()) return nullptr;
    for (const char* name : names) {
        if (auto font = read_font(search.windows_folder / "Fonts" / name)) return font;
    }
    for (const std::filesystem::path& path : search.stand_ins) {
        if (auto font = read_font(path)) return font;
    }
    return nullptr;
}

bool is_usable_font(std::string_view bytes) {
    // The rasteriser trusts every offset it reads: check the header and the
    // table directory against the size before it sees the bytes.
    if (bytes.size() < 16) return false;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    int offset = stbtt_GetFontOffsetForIndex(data, 0);
    // The offset table takes 12 bytes: the version, the table count, then three search fields.
    if (offset < 0 || static_cast<std::size_t>(offset) + 12 > bytes.size()) return false;
    std::size_t tables = big_endian(bytes, static_cast<std::size_t>(offset) + 4, 2);
    // Each directory record takes 16 bytes (tag, checksum, start, length). Ten tables at offset 0
    // end the directory at byte 172.
    std::size_t directory_end = static_cast<std::size_t>(offset) + 12 + 16 * tables;
    if (tables == 0 || directory_end > bytes.size()) return false;
    for (std::size_t i = 0; i < tables; ++i) {
        std::size_t entry = static_cast<std::size_t>(offset) + 12 + 16 * i;
        // 64-bit, so start plus length cannot wrap past the size check.
        std::uint64_t start = big_endian(bytes, entry + 8, 4);
        std::uint64_t length = big_endian(bytes, entry + 12, 4);
        if (start + length > bytes.size()) return false;
    }
    stbtt_fontinfo info{};
    return stbtt_InitFont(&info, data, offset) != 0;
}

}  // namespace tarvo
