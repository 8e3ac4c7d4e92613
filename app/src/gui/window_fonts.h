// The window's font atlas: DejaVu Sans at four sizes (Latin, Greek and
// Cyrillic), with the glyphs of Chinese and Korean merged behind it from a
// system font.
//
// Every language's own name and its "Choose your language" text are shown in
// their own script whatever the current language, so their few CJK glyphs are
// merged from the start; the glyphs of a whole Chinese or Korean interface
// follow the language: its translations at every size, and at the body size
// also the script's common characters (every Hangul syllable; the common
// simplified ideographs), for the names and texts that come from outside. The toolkit can rebuild its atlas only between frames:
// `install` runs before a frame starts, and the caller uploads the texture again
// when it reports a rebuild.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <imgui.h>

#include "gui/font_files.h"
#include "gui/translations/lang.h"

namespace tarvo {

// The atlas fonts, in atlas order: 16 (the body text), 18, 24 and 28 pixels.
enum class FontSize { body = 0, px18 = 1, px24 = 2, px28 = 3 };

// The atlas font of that size in the current context.
ImFont* window_font(FontSize size);

class WindowFonts {
public:
    using LogLine = std::function<void(const std::string&)>;

    // `log` receives the "gui: " line of a language without a font.
    explicit WindowFonts(FontSearch search, LogLine log);
    WindowFonts(const WindowFonts&) = delete;
    WindowFonts& operator=(const WindowFonts&) = delete;
    ~WindowFonts();

    // The font step for a language. `first` (no fonts installed yet) always
    // builds the atlas. Chinese and Korean search their font list again; found,
    // the atlas is rebuilt with that language's glyphs (replacing the other
    // one's); none found, one line is logged and the fonts stay as they are.
    // English and Polish change nothing once installed. True when the atlas was
    // rebuilt.
    bool install(ImFontAtlas& atlas, Lang lang, bool first);

    // The language whose whole glyph set is merged, and from which file.
    std::optional<Lang> full_language() const { return full_language_; }
    std::string full_font_path() const;

private:
    struct Ranges;

    void build(ImFontAtlas& atlas) const;

    FontSearch search_;
    LogLine log_;
    std::unique_ptr<Ranges> ranges_;
    std::shared_ptr<const FontFile> picker_fonts_[2];  // Chinese, Korean: for the language names alone
    std::optional<Lang> full_language_;
    std::shared_ptr<const FontFile> full_font_;
};

}  // namespace tarvo
