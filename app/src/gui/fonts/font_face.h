// One face of a font file as the rasteriser reads it: which characters it
// holds, and a character's glyph drawn the way the toolkit's atlas build
// draws it, so that a glyph added later matches one the build made.
#pragma once

#include <string_view>
#include <vector>

#include <imgui.h>
#include <stb_truetype.h>

namespace tarvo {

// A glyph's coverage and where it sits, in the terms of the toolkit's
// `ImFont::AddGlyph`: the quad relative to the pen on the baseline's top
// line (before the font's ascent is added), and the advance.
struct GlyphBitmap {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> coverage;  // row by row
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float advance = 0;
};

class FontFace {
public:
    // Face 0 of the bytes, which must outlive the face; unusable when the
    // bytes hold no font the rasteriser opens.
    explicit FontFace(std::string_view bytes);

    bool usable() const { return usable_; }
    bool holds(ImWchar code_point) const;

    // The glyph of a character the face holds at a pixel height, oversampled
    // `oversample_h` times across and filtered back as the atlas build does.
    GlyphBitmap draw(ImWchar code_point, float pixel_height, int oversample_h) const;

private:
    stbtt_fontinfo info_{};
    bool usable_ = false;
};

}  // namespace tarvo
