// Finding the system fonts that the window merges behind its own for Chinese
// and Korean text: the Windows font folder's files in a fixed order, then the
// stand-in files of this platform.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gui/translations/lang.h"

namespace tarvo {

struct FontSearch {
    std::filesystem::path windows_folder;            // the fonts are in its folder "Fonts"
    std::vector<std::filesystem::path> stand_ins;    // tried after the Windows files, in order
};

// WINDIR when it is set and valid UTF-8, else "C:\Windows"; the stand-in is
// the WenQuanYi Micro Hei collection (fonts-wqy-microhei), which holds both
// Chinese and Korean glyphs.
FontSearch font_search_from_environment();

// The Windows font files of a language, in search order; none for English and Polish.
std::span<const char* const> cjk_font_names(Lang lang);

struct FontFile {
    std::string path;
    std::string bytes;
};

// The first file of the language's list, then of the stand-ins, that reads
// and holds a usable font; files that are missing, unreadable or no font are
// skipped. None when no file qualifies (and always for English and Polish).
std::shared_ptr<const FontFile> find_cjk_font(const FontSearch& search, Lang lang);

// Whether the bytes hold a TrueType or OpenType font (face 0 of a collection)
// whose table directory lies inside the bytes and that the rasteriser opens.
bool is_usable_font(std::string_view bytes);

}  // namespace tarvo
