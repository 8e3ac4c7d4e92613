// The font atlas's pixels and the space kept free in them for glyphs added
// after the build.
//
// The toolkit's build packs the base glyphs and one large rectangle that it
// leaves empty (`reserve_rows`). A character that a frame needs is then drawn
// alone into that rectangle, on rows packed left to right (one open row per
// atlas font, as its glyphs share a height), and added to its font with the
// metrics, oversampling and baseline the build would have given it.
//
// When the rectangle is full the atlas grows: the texture doubles in height,
// up to the renderer's limit, with every pixel and glyph where it was; only
// the texture coordinates change with the height. Nothing is drawn again.
//
// The pixels live here (the atlas's own copy is freed): the texture uploads
// the rows that changed (`take_changed_rows`), and the whole atlas again when
// `generation` moves on (a new build, or growth). Window thread only, between
// frames.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include <imgui.h>

#include "gui/fonts/font_face.h"
#include "gui/fonts/glyph_demand.h"

namespace tarvo {

// Pixel rows [top, bottom) of the atlas.
struct AtlasRows {
    int top = 0;
    int bottom = 0;
};

class GlyphCache {
public:
    // Asks the atlas, before its build, to keep `rows` rows of its width
    // free; the id goes to `adopt`.
    static int reserve_rows(ImFontAtlas& atlas, int rows);

    // Takes over a built atlas: its pixels (freed in the atlas), the glyphs
    // it has as the base that `forget_added` returns to, and the reserved
    // rectangle. The atlas may grow to `height_limit` rows (0: no limit).
    void adopt(ImFontAtlas& atlas, int reserve_id, int height_limit);

    // Draws a character that `face` holds at the size of the atlas font
    // `font_index`, in the way `style` (the font's build settings:
    // oversampling, snapping) says, and adds it to that font. False when no
    // space is left, even after growing.
    bool add(ImFontAtlas& atlas, std::size_t font_index, const FontFace& face, const ImFontConfig& style,
             ImWchar code_point);
    // After adding: the fonts' lookup tables are built again.
    void finish_adding(ImFontAtlas& atlas);

    // Back to the glyphs of the build, with the whole reserve free.
    void forget_added(ImFontAtlas& atlas);

    const std::vector<unsigned char>& pixels() const { return pixels_; }  // one byte a pixel, row by row
    int width() const { return width_; }
    int height() const { return height_; }
    // Moves on with every build and growth: the texture is made anew.
    int generation() const { return generation_; }
    // The height the atlas grows to next; its height when it cannot grow.
    int next_height() const;
    // Less than half of the free space is left: growth is near.
    bool running_low() const;
    // Rows written since the last call, if any.
    std::optional<AtlasRows> take_changed_rows();
    // Glyphs added since the build; times the atlas grew.
    std::size_t added_count() const { return added_count_; }
    int growths() const { return growths_; }

private:
    struct Row {
        int top = 0;
        int height = 0;
        int next_x = 0;
        int right = 0;
    };
    // Free space: the reserve, then the rows each growth added. Rows are
    // taken from a band's top down.
    struct Band {
        int left = 0, right = 0, top = 0, bottom = 0;
        int next_row_top = 0;
    };
    std::optional<std::pair<int, int>> place(std::size_t font_index, int width, int height, float font_pixels);
    bool grow(ImFontAtlas& atlas);
    void mark_changed(int top, int bottom);

    std::vector<unsigned char> pixels_;
    int width_ = 0;
    int height_ = 0;
    int height_limit_ = 0;
    int padding_ = 1;
    std::vector<Band> bands_;
    std::size_t band_ = 0;  // the band rows are taken from
    std::array<Row, kAtlasFonts> rows_{};
    std::array<int, kAtlasFonts> base_glyphs_{};
    std::optional<AtlasRows> changed_;
    int generation_ = 0;
    std::size_t added_count_ = 0;
    int growths_ = 0;
};

}  // namespace tarvo
