// The font atlas's texture in the renderer, kept up to date with the glyph
// cache (glyph_cache.h): made once per build or growth, and otherwise sent
// only the rows that new glyphs changed. A new texture is costly on a
// software renderer (a large one takes a good part of a second there), a few
// rows are not.
//
// So that growth does not stop the window, the taller texture is made ahead
// of it: once the cache runs low on free rows, a thread of its own makes it
// in a hidden window's context that shares the window's textures; the growth
// then only sends it the pixels. Window thread, with the window's context
// current (the maker's thread excepted).
#pragma once

#include <cstdint>
#include <thread>
#include <vector>

#include <imgui.h>

#include "gui/fonts/glyph_cache.h"

struct GLFWwindow;

namespace tarvo {

class FontTexture {
public:
    // `window`: whose context draws. `one_channel`: the renderer can show a
    // one-byte texture as white with the byte as alpha (OpenGL 3.3 swizzles
    // it), a quarter of the size of four bytes a pixel.
    FontTexture(GLFWwindow* window, bool one_channel);
    ~FontTexture();
    FontTexture(const FontTexture&) = delete;
    FontTexture& operator=(const FontTexture&) = delete;

    // Brings the texture up to date with the cache and gives the atlas its id.
    void update(GlyphCache& cache, ImFontAtlas& atlas);

private:
    void upload_rows(const GlyphCache& cache, int top, int bottom);
    void make_spare(int width, int height);
    unsigned int take_spare(int width, int height);

    GLFWwindow* window_;
    bool one_channel_;
    unsigned int texture_ = 0;
    int generation_ = -1;
    std::vector<std::uint32_t> rgba_;  // rows as four bytes a pixel, when one channel will not do

    GLFWwindow* maker_window_ = nullptr;  // hidden; shares the window's textures
    std::thread maker_;
    unsigned int spare_ = 0;  // made by the maker (read once it is joined), not yet used
    int spare_width_ = 0, spare_height_ = 0;
};

}  // namespace tarvo
