#include "gui/fonts/font_texture.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace tarvo {

FontTexture::FontTexture(bool one_channel) : one_channel_(one_channel) {}

FontTexture::~FontTexture() {
    if (texture_) glDeleteTextures(1, &texture_);
}

void FontTexture::upload_rows(const GlyphCache& cache, int top, int bottom) {
    const int width = cache.width();
    const unsigned char* rows = &cache.pixels()[static_cast<std::size_t>(top) * width];
    const std::size_t count = static_cast<std::size_t>(bottom - top) * width;
    if (one_channel_) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, top, width, bottom - top, GL_RED, GL_UNSIGNED_BYTE, rows);
        return;
    }
    rgba_.resize(count);
    for (std::size_t i = 0; i < count; ++i) rgba_[i] = IM_COL32(255, 255, 255, rows[i]);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, top, width, bottom - top, GL_RGBA, GL_UNSIGNED_BYTE, rgba_.data());
}

void FontTexture::update(GlyphCache& cache, ImFontAtlas& atlas) {
    const bool remake = cache.generation() != generation_;
    std::optional<AtlasRows> changed = cache.take_changed_rows();
    if (!remake && !changed) return;

    GLint last_texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &last_texture);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (remake) {
        if (texture_) glDeleteTextures(1, &texture_);
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        if (one_channel_) {
            const GLint white_with_alpha[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
            glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, white_with_alpha);
        }
        glTexImage2D(GL_TEXTURE_2D, 0, one_channel_ ? GL_R8 : GL_RGBA, cache.width(), cache.height(), 0,
                     one_channel_ ? GL_RED : GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        upload_rows(cache, 0, cache.height());
        generation_ = cache.generation();
        atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture_)));
    } else {
        glBindTexture(GL_TEXTURE_2D, texture_);
        upload_rows(cache, changed->top, changed->bottom);
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last_texture));
}

}  // namespace tarvo
