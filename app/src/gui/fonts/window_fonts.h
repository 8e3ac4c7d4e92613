// The window's font atlas: DejaVu Sans at four sizes (Latin, Greek and
// Cyrillic), built at the sizes' points times the window's content scale,
// and every other character the window shows added to it one glyph at a time
// (glyph_cache.h): from DejaVu Sans when it holds the character, else from
// the system font of Chinese or Korean.
//
// What is added, and when:
// - every language's own name and its "Choose your language" text, from its
//   own font, whatever the current language (the picker and the combo show
//   them in their own script);
// - under Chinese or Korean, the characters of its translations at every size;
// - any character that a frame drew and the atlas lacked (a name, a map, a
//   note), noted by the widgets (glyph_demand.h): added before the next
//   frame, so the frame after it draws its own glyph.
// A character that no font holds is asked for once and never again. A
// change of language empties the added glyphs (the new font serves the
// script) without building the atlas again; only a change of scale builds it
// again, and the characters added before come back at the new size.
//
// The work is bounded per frame (kGlyphsPerFrame); what is left waits for the
// next one, which should then come at once (`has_work`).
#pragma once

#include <array>
#include <bitset>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "gui/fonts/font_face.h"
#include "gui/fonts/font_files.h"
#include "gui/fonts/glyph_cache.h"
#include "gui/fonts/glyph_demand.h"
#include "gui/translations/lang.h"

namespace tarvo {

// The atlas fonts, in atlas order: 16 points (the body text), 18, 24 and 28 points.
enum class FontSize { body = 0, pt18 = 1, pt24 = 2, pt28 = 3 };

// The sizes in points, in atlas order.
inline constexpr std::array<float, kAtlasFonts> kFontPoints = {16.0f, 18.0f, 24.0f, 28.0f};

// The atlas font of that size in the current context.
ImFont* window_font(FontSize size);

// At most this many glyphs are drawn into the atlas before one frame (some
// tens of milliseconds); a language's whole interface takes fewer.
inline constexpr std::size_t kGlyphsPerFrame = 3000;

// What the font step did to the atlas before a frame.
enum class FontChange {
    none,
    glyphs,  // glyphs were added: their rows are to be uploaded
    build,   // the atlas was built again: the style and the whole texture follow it
};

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
    // again; found, the atlas sheds the glyphs it added and takes that
    // language's; none found, one line is logged and the fonts stay as they
    // are. English and Polish change nothing once installed.
    void use_language(Lang lang, bool first);

    // The window's content scale (see usable_scale); a change leads to a build.
    void use_scale(float scale);
    float scale() const { return scale_; }

    // The largest texture side the renderer takes; 0 (the default): no limit.
    void set_texture_limit(int pixels) { texture_limit_ = pixels; }

    // Before a frame: builds the atlas when nothing was built yet or the
    // scale changed, then adds the glyphs waiting (the characters noted by
    // the last frame first), at most kGlyphsPerFrame.
    FontChange update(ImFontAtlas& atlas);
    // Glyphs are still waiting: the next frame should come at once.
    bool has_work() const { return !noted_.empty() || !preload_.empty(); }

    // Where the widgets note the characters they drew.
    GlyphDemand& demand() { return demand_; }
    // The atlas's pixels and free space, for the texture.
    GlyphCache& cache() { return cache_; }

    // The language whose font serves the characters DejaVu Sans lacks, and from which file.
    std::optional<Lang> full_language() const { return full_language_; }
    std::string full_font_path() const;

private:
    // Which font a wanted character comes from when DejaVu Sans lacks it:
    // the installed system font, or the font of a language's own texts.
    enum class Source { installed, chinese_texts, korean_texts };
    struct Wanted {
        std::size_t font = 0;  // atlas font
        ImWchar code_point = 0;
        Source source = Source::installed;
    };

    void build(ImFontAtlas& atlas);
    void queue_own_texts();
    const FontFace* face_for(const Wanted& wanted) const;
    // Adds what waits, up to `budget`; the characters that did not fit the texture.
    std::size_t add_waiting(ImFontAtlas& atlas, std::deque<Wanted>& queue, std::size_t& budget, bool keep);

    FontSearch search_;
    LogLine log_;
    FontFace own_face_;  // DejaVu Sans
    std::shared_ptr<const FontFile> text_fonts_[2];  // Chinese, Korean: for their own texts
    std::unique_ptr<FontFace> text_faces_[2];
    std::optional<Lang> full_language_;
    std::shared_ptr<const FontFile> full_font_;
    std::unique_ptr<FontFace> full_face_;
    std::vector<ImWchar> own_texts_[2];  // per CJK language: its name, its picker text and its translations
    std::vector<ImWchar> picker_texts_[2];  // per CJK language: its name and its picker text

    GlyphDemand demand_;
    GlyphCache cache_;
    std::deque<Wanted> noted_;    // drawn by a frame: first
    std::deque<Wanted> preload_;  // the languages' own texts
    std::vector<Wanted> added_;   // noted and added: again after a build
    std::array<std::bitset<0x10000>, kAtlasFonts> in_atlas_;  // added since the build
    float scale_ = 1.0f;
    int texture_limit_ = 0;
    bool build_needed_ = true;
    bool language_changed_ = false;
    bool texture_full_ = false;  // at the limit: what does not fit is left out
    bool told_texture_full_ = false;
};

}  // namespace tarvo
