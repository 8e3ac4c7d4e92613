#include "gui/fonts/font_face.h"

#include <algorithm>

namespace tarvo {

FontFace::FontFace(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const int offset = bytes.empty() ? -1 : stbtt_GetFontOffsetForIndex(data, 0);
    usable_ = offset >= 0 && stbtt_InitFont(&info_, data, offset) != 0;
}

bool FontFace::holds(ImWchar code_point) const { return usable_ && stbtt_FindGlyphIndex(&info_, code_point) != 0; }

GlyphBitmap FontFace::draw(ImWchar code_point, float pixel_height, int oversample_h) const {
    // The same steps, in the same float arithmetic, as the atlas build's
    // packer: the box at the oversampled scale widened by the filter, drawn,
    // filtered, and placed with the filter's shift.
    GlyphBitmap glyph;
    const int index = stbtt_FindGlyphIndex(&info_, code_point);
    const float scale = stbtt_ScaleForPixelHeight(&info_, pixel_height);
    int advance = 0, left_bearing = 0;
    stbtt_GetGlyphHMetrics(&info_, index, &advance, &left_bearing);
    glyph.advance = scale * static_cast<float>(advance);

    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBoxSubpixel(&info_, index, scale * static_cast<float>(oversample_h), scale, 0, 0, &x0, &y0, &x1,
                                    &y1);
    // A space has an empty box: its quad is placed all the same, without pixels.
    glyph.width = x1 - x0 + oversample_h - 1;
    glyph.height = y1 - y0;
    glyph.coverage.assign(std::max<std::size_t>(1, static_cast<std::size_t>(glyph.width) * glyph.height), 0);
    float shift_x = 0, shift_y = 0;
    stbtt_MakeGlyphBitmapSubpixelPrefilter(&info_, glyph.coverage.data(), glyph.width, glyph.height, glyph.width,
                                           scale * static_cast<float>(oversample_h), scale, 0, 0, oversample_h, 1,
                                           &shift_x, &shift_y, index);
    const float across = 1.0f / static_cast<float>(oversample_h);
    glyph.x0 = static_cast<float>(x0) * across + shift_x;
    glyph.y0 = static_cast<float>(y0) + shift_y;
    glyph.x1 = static_cast<float>(x0 + glyph.width) * across + shift_x;
    glyph.y1 = static_cast<float>(y0 + glyph.height) + shift_y;
    return glyph;
}

}  // namespace tarvo
