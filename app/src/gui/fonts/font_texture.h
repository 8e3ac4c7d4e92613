// The font atlas's texture in the renderer, kept up to date with the glyph
// cache (glyph_cache.h): made once per build or growth, and otherwise sent
// only the rows that new glyphs changed. A new texture is costly on a
// software renderer (a large one takes a good part of a second there), a few
// rows are not. Window thread, with the window's GL context current.
#pragma once

#include <cstdint>
#include <vector>

#include <imgui.h>

#include "gui/fonts/glyph_cache.h"

namespace tarvo {

class FontTexture {
public:
    // `one_channel`: the renderer can show a one-byte texture as white with
    // the byte as alpha (OpenGL 3.3 swizzles it), a quarter of the size of
    // four bytes a pixel.
    explicit FontTexture(bool one_channel);
    ~FontTexture();
    FontTexture(const FontTexture&) = delete;
    FontTexture& operator=(const FontTexture&) = delete;

    // Brings the texture up to date with the cache and gives the atlas its id.
    void update(GlyphCache& cache, ImFontAtlas& atlas);

private:
    void upload_rows(const GlyphCache& cache, int top, int bottom);

    unsigned int texture_ = 0;
    int generation_ = -1;
    bool one_channel_;
    std::vector<std::uint32_t> rgba_;  // rows as four bytes a pixel, when one channel will not do
};

}  // namespace tarvo
