/*
 * Adds glyphs to an atlas after its build, in alpha pixels the cache owns. adopt takes over the
 * atlas's pixels, records each font's built glyph count and turns a reserved custom rect into the
 * first band of free space. add draws a glyph, place finds it a cell in a per-font row inside a
 * band, and a growth adds a band when none has room; the glyph's coverage is copied in and
 * registered with AddGlyph, and finish_adding rebuilds dirty lookups. Changed rows gather into one
 * span for take_changed_rows; the generation counts adopts and growths, and forget_added returns
 * to the built glyphs.
 */
#include "gui/fonts/glyph_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarvo {

namespace {

// The build's lookup ends with a tab glyph, made again after the last glyph
// at every lookup build: glyphs are added before it, never after.
void drop_tab_glyph(ImFont& font) {
    // AddGlyph appends, so the trailing tab is removed first; the next lookup build adds it back.
    if (!font.Glyphs.empty() && font.Glyphs.back().Codepoint == '\t') font.Glyphs.pop_back();
}

}  // namespace

int GlyphCache::reserve_rows(ImFontAtlas& atlas, int rows) {
    // Full width less one padding, `rows` high; the id returned is what adopt takes as reserve_id.
    return atlas.AddCustomRectRegular(atlas.TexDesiredWidth - atlas.TexGlyphPadding, rows);
}

void GlyphCache::adopt(ImFontAtlas& atlas, int reserve_id, int height_limit) {
    width_ = atlas.TexWidth;
    height_ = atlas.TexHeight;
    height_limit_ = height_limit;
    padding_ = atlas.TexGlyphPadding;
    // Room for two growths, taken from the system only as rows are written:
    // growing then copies nothing.
    const int room = height_limit_ > 0 ? std::min(4 * height_, std::max(height_, height_limit_)) : 4 * height_;
    pixels_.reserve(static_cast<std::size_t>(width_) * room);
    // The atlas must hold alpha-8 pixels; they are copied, then the atlas's own are freed.
    pixels_.assign(atlas.TexPixelsAlpha8, atlas.TexPixelsAlpha8 + static_cast<std::size_t>(width_) * height_);
    atlas.ClearTexData();
    bands_.clear();
    // With no reserve, or one left unpacked, there is no band and place fails until a growth adds
    // one.
    const ImFontAtlasCustomRect* reserve = reserve_id >= 0 ? atlas.GetCustomRectByIndex(reserve_id) : nullptr;
    if (reserve && reserve->IsPacked()) {
        // Band fields: left, right, top, bottom, and the next row's top, which starts at the
        // band's top.
        bands_.push_back(Band{reserve->X, reserve->X + reserve->Width, reserve->Y, reserve->Y + reserve->Height, reserve->Y});
    }
    // Only the first kAtlasFonts fonts are tracked.
    for (int font = 0; font < atlas.Fonts.Size && font < static_cast<int>(kAtlasFonts); ++font) {
        drop_tab_glyph(*atlas.Fonts[font]);
        // Counted after the tab is dropped, which is the length forget_added cuts back to.
        base_glyphs_[font] = atlas.Fonts[font]->Glyphs.Size;
        atlas.Fonts[font]->BuildLookupTable();
    }
    band_ = 0;
    rows_ = {};
    added_count_ = 0;
    growths_ = 0;
    changed_.reset();
    // A new generation makes the texture be remade.
    ++generation_;
}

void GlyphCache::forget_added(ImFontAtlas& atlas) {
    for (int font = 0; font < atlas.Fonts.Size && font < static_cast<int>(kAtlasFonts); ++font) {
        drop_tab_glyph(*atlas.Fonts[font]);
        // Cutting back to the built count drops every added glyph.
        atlas.Fonts[font]->Glyphs.resize(base_glyphs_[font]);
        atlas.Fonts[font]->BuildLookupTable();
    }
    // Written anew: the free space must hold no old coverage, which the
    // filtered edge of a glyph beside it could show.
    for (Band& band : bands_) {
        // Only the used rows of each band, from its top to next_row_top, are cleared.
        for (int y = band.top; y < band.next_row_top; ++y) {
            std::memset(&pixels_[static_cast<std::size_t>(y) * width_ + band.left], 0,
                        static_cast<std::size_t>(band.right - band.left));
        }
        if (band.next_row_top > band.top) mark_changed(band.top, band.next_row_top);
        // Bands added by growths stay, so the height is never reduced.
        band.next_row_top = band.top;
    }
    band_ = 0;
    rows_ = {};
    added_count_ = 0;
}

std::optional<std::pair<int, int>> GlyphCache::place(std::size_t font_index, int width, int height,
                                                     float font_pixels) {
    // Cells carry the padding on their left and top; the glyph sits past it.
    const int cell_width = width + padding_;
    const int cell_height = height + padding_;
    Row& row = rows_[font_index];
    // Reuses the font's current row while the glyph is no taller and the width left is enough.
    if (row.height >= cell_height && row.next_x + cell_width <= row.right) {
        std::pair<int, int> at{row.next_x + padding_, row.top + padding_};
        row.next_x += cell_width;
        return at;
    }
    // A new row, as high as the font's tallest glyphs (a taller one gets its own).
    const int row_height = std::max(cell_height, static_cast<int>(std::ceil(font_pixels)) + 2 * padding_);
    // band_ only moves forward; bands passed over are not revisited until adopt or forget_added
    // resets it.
    for (; band_ < bands_.size(); ++band_) {
        Band& band = bands_[band_];
        if (band.next_row_top + row_height > band.bottom || band.left + cell_width > band.right) continue;
        // The row's next x starts after the cell just placed in it.
        row = Row{band.next_row_top, row_height, band.left + cell_width, band.right};
        band.next_row_top += row_height;
        return std::pair<int, int>{band.left + padding_, row.top + padding_};
    }
    // Brought back to the last band so that it stays a valid index for running_low and later
    // calls.
    band_ = bands_.empty() ? 0 : bands_.size() - 1;
    return std::nullopt;
}

int GlyphCache::next_height() const {
    // Height 1024 with a limit of 1536 gives min(2048, 1536) = 1536; a limit at or below the
    // height gives the height, which grow refuses.
    return height_limit_ > 0 ? std::min(2 * height_, std::max(height_, height_limit_)) : 2 * height_;
}

bool GlyphCache::running_low() const {
    if (bands_.empty()) return false;
    const Band& last = bands_.back();
    // Low once the last band is in use and under half of it is free: a 1024-row band with 600 rows
    // used leaves 424, and 848 < 1024.
    return band_ + 1 >= bands_.size() && (last.bottom - last.next_row_top) * 2 < last.bottom - last.top;
}

bool GlyphCache::grow(ImFontAtlas& atlas) {
    const int new_height = next_height();
    // At the limit there is no growth and add fails.
    if (new_height <= height_) return false;
    // New rows are added at the bottom and zeroed; existing pixels keep their offsets.
    pixels_.resize(static_cast<std::size_t>(width_) * new_height, 0);
    // Every glyph keeps its pixels; its texture coordinates follow the height.
    const float ratio = static_cast<float>(height_) / static_cast<float>(new_height);
    const float to_v = 1.0f / static_cast<float>(new_height);
    for (ImFont* font : atlas.Fonts) {
        for (ImFontGlyph& glyph : font->Glyphs) {
            // Back to pixel rows at the old height, rounded against float drift, then over the new
            // height: V0 0.5 at 1024 is row 512, 0.25 at 2048.
            glyph.V0 = std::round(glyph.V0 * static_cast<float>(height_)) * to_v;
            glyph.V1 = std::round(glyph.V1 * static_cast<float>(height_)) * to_v;
        }
    }
    // The white pixel and line coordinates are scaled by the ratio, unrounded.
    atlas.TexUvWhitePixel.y *= ratio;
    for (ImVec4& line : atlas.TexUvLines) {
        line.y *= ratio;
        line.w *= ratio;
    }
    atlas.TexHeight = new_height;
    atlas.TexUvScale.y = to_v;
    // The new rows form one band across the full width.
    bands_.push_back(Band{0, width_, height_, new_height, height_});
    band_ = bands_.size() - 1;
    height_ = new_height;
    ++growths_;
    ++generation_;
    return true;
}

bool GlyphCache::add(ImFontAtlas& atlas, std::size_t font_index, const FontFace& face, const ImFontConfig& style,
                     ImWchar code_point) {
    ImFont& font = *atlas.Fonts[static_cast<int>(font_index)];
    // Drawn at the font's size with the style's oversampling, as the build drew it.
    const GlyphBitmap glyph = face.draw(code_point, font.FontSize, style.OversampleH);
    std::pair<int, int> at{0, 0};
    // A glyph without pixels, such as a space, gets no cell and texture coordinates at (0, 0), but
    // is still added.
    if (glyph.width > 0 && glyph.height > 0) {
        std::optional<std::pair<int, int>> placed = place(font_index, glyph.width, glyph.height, font.FontSize);
        // One growth at most, then a second try.
        if (!placed && grow(atlas)) placed = place(font_index, glyph.width, glyph.height, font.FontSize);
        if (!placed) return false;
        at = *placed;
        // The cell with its padding: the glyph on clear pixels.
        for (int y = -padding_; y < glyph.height; ++y) {
            unsigned char* row = &pixels_[static_cast<std::size_t>(at.second + y) * width_ + at.first];
            std::memset(row - padding_, 0, static_cast<std::size_t>(glyph.width + padding_));
            if (y >= 0) std::memcpy(row, &glyph.coverage[static_cast<std::size_t>(y) * glyph.width], glyph.width);
        }
        // The span includes the padding rows above the glyph.
        mark_changed(at.second - padding_, at.second + glyph.height);
    }
    drop_tab_glyph(font);
    // As the build places a glyph: below the font's rounded ascent, at the packer's texture coordinates.
    const float baseline = style.GlyphOffset.y + static_cast<float>(static_cast<int>(font.Ascent + 0.5f));
    // Uses the height after any growth above.
    const float u = 1.0f / static_cast<float>(width_), v = 1.0f / static_cast<float>(height_);
    font.AddGlyph(&style, code_point, glyph.x0 + style.GlyphOffset.x, glyph.y0 + baseline,
                  glyph.x1 + style.GlyphOffset.x, glyph.y1 + baseline, static_cast<float>(at.first) * u,
                  static_cast<float>(at.second) * v, static_cast<float>(at.first + glyph.width) * u,
                  static_cast<float>(at.second + glyph.height) * v, glyph.advance);
    ++added_count_;
    return true;
}

void GlyphCache::finish_adding(ImFontAtlas& atlas) {
    for (int font = 0; font < atlas.Fonts.Size && font < static_cast<int>(kAtlasFonts); ++font) {
        // AddGlyph only marks the lookup dirty; one rebuild covers a whole batch of additions.
        if (atlas.Fonts[font]->DirtyLookupTables) atlas.Fonts[font]->BuildLookupTable();
    }
}

void GlyphCache::mark_changed(int top, int bottom) {
    // Spans merge into one: rows 10–20 then 100–110 give 10–110, and the rows between are sent as
    // well.
    if (!changed_) {
        changed_ = AtlasRows{top, bottom};
    } else {
        changed_->top = std::min(changed_->top, top);
        changed_->bottom = std::max(changed_->bottom, bottom);
    }
}

std::optional<AtlasRows> GlyphCache::take_changed_rows() {
    // The span is handed over once and then cleared.
    std::optional<AtlasRows> rows = changed_;
    changed_.reset();
    return rows;
}

}  // namespace tarvo
