// The window's font atlas: DejaVu Sans at four sizes (Latin, Greek and
// Cyrillic), with the glyphs of Chinese and Korean merged behind it from a
// system font, built at the sizes' points times the window's content scale.
//
// Every language's own name and its "Choose your language" text are shown in
// their own script whatever the current language, so their few CJK glyphs are
// merged from the start; the glyphs of a whole Chinese or Korean interface
// follow the language: its translations at every size, and at the body size
// also the script's common characters (every Hangul syllable; the common
// simplified ideographs), for the names and texts that come from outside.
//
// Any other character that a frame drew and the atlas lacks (a rare
// ideograph, a name in the other script, a symbol) is noted by the widgets
// (glyph_demand.h) and added at a later build when DejaVu Sans or the
// installed system font holds it: in batches, at most one build a second, and
// only while the atlas stays within the renderer's texture limit.
//
// The toolkit can rebuild its atlas only between frames: `build_if_needed`
// runs before a frame starts, and the caller uploads the texture again when
// it reports a build.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "gui/fonts/font_files.h"
#include "gui/fonts/glyph_demand.h"
#include "gui/translations/lang.h"

namespace tarvo {

// The atlas fonts, in atlas order: 16 points (the body text), 18, 24 and 28 points.
enum class FontSize { body = 0, pt18 = 1, pt24 = 2, pt28 = 3 };

// The sizes in points, in atlas order.
inline constexpr std::array<float, kAtlasFonts> kFontPoints = {16.0f, 18.0f, 24.0f, 28.0f};

// The atlas font of that size in the current context.
ImFont* window_font(FontSize size);

// Noted characters wait at least this long after a build for the next one.
inline constexpr double kSecondsBetweenGlyphBuilds = 1.0;

class WindowFonts {
public:
    using LogLine = std::function<void(const std::string&)>;

    // `log` receives the "gui: " lines: a language without a font, a full texture.
    explicit WindowFonts(FontSearch search, LogLine log);
    WindowFonts(const WindowFonts&) = delete;
    WindowFonts& operator=(const WindowFonts&) = delete;
    ~WindowFonts();

    // The font step for a change of language; `first` (no fonts installed
    // yet) always leads to a build. Chinese and Korean search their font list
    // again; found, the next build holds that language's glyphs (in place of
    // the other one's); none found, one line is logged and the fonts stay as
    // they are. English and Polish change nothing once installed.
    void use_language(Lang lang, bool first);

    // The window's content scale (see usable_scale); a change leads to a build.
    void use_scale(float scale);
    float scale() const { return scale_; }

    // The largest texture side the renderer takes; 0 (the default): no limit.
    void set_texture_limit(int pixels) { texture_limit_ = pixels; }

    // Builds the atlas when the language's fonts or the scale changed, or
    // when characters were noted and the last build is at least
    // kSecondsBetweenGlyphBuilds old (`now_seconds` on any steady clock);
    // the noted characters that a font holds are added with it. True when
    // the atlas was built and its texture must be uploaded again.
    bool build_if_needed(ImFontAtlas& atlas, double now_seconds);

    // Where the widgets note the characters they drew.
    GlyphDemand& demand() { return demand_; }

    // The language whose whole glyph set is merged, and from which file.
    std::optional<Lang> full_language() const { return full_language_; }
    std::string full_font_path() const;

private:
    struct Ranges;
    struct Face;
    using PerFont = std::array<std::vector<ImWchar>, kAtlasFonts>;

    // One font of the atlas, in atlas order: a file at a size with the
    // characters to take from it, merged into the font before it or not.
    struct AtlasInput {
        std::string_view bytes;
        float pixels = 0;
        const ImWchar* ranges = nullptr;
        bool merged = false;
    };
    std::vector<AtlasInput> atlas_inputs();

    PerFont take_held_characters();
    bool holds(ImWchar code_point) const;
    bool fits(const ImFontAtlas& atlas) const;
    void build(ImFontAtlas& atlas);

    FontSearch search_;
    LogLine log_;
    std::unique_ptr<Ranges> ranges_;
    std::unique_ptr<Face> own_face_;   // DejaVu Sans, for what it holds
    std::unique_ptr<Face> full_face_;  // the installed system font
    std::shared_ptr<const FontFile> picker_fonts_[2];  // Chinese, Korean: for the language names alone
    std::optional<Lang> full_language_;
    std::shared_ptr<const FontFile> full_font_;
    GlyphDemand demand_;
    PerFont added_;                // characters added on demand, per atlas font
    bool common_characters_ = true;  // the body holds the script's common set (until the texture is full)
    float scale_ = 1.0f;
    int texture_limit_ = 0;
    bool changed_ = true;        // the fonts or the scale changed since the last build
    bool files_changed_ = true;  // the font files changed since the last build
    const ImFontAtlas* built_into_ = nullptr;
    std::optional<double> last_build_;
    bool told_texture_full_ = false;
};

}  // namespace tarvo
