/*
 * Keeps a GL texture matching the glyph cache's pixels. update compares the cache's generation
 * with the one last uploaded. A new generation, from a fresh adopt or a growth, replaces the
 * texture, using the spare made ahead when its size matches, and sends every row; otherwise only
 * the changed span of rows is sent. When the cache runs low and can still grow, make_spare starts
 * a thread that makes the taller texture in a hidden context sharing the window's textures, and
 * take_spare joins it before use. In one-channel mode the coverage bytes go up as they are, behind
 * a swizzle; otherwise each is widened to white RGBA.
 */
#include "gui/fonts/font_texture.h"

#include <GLFW/glfw3.h>
#include <GL/glext.h>

#include <vector>

namespace tarvo {

namespace {

// A clear texture of that size in the current context, sampled as the
// toolkit's renderer expects. Written whole: a software renderer may take
// the memory only when it is first written.
unsigned int new_texture(int width, int height, bool one_channel) {
    // Zeroed, one or four bytes a pixel.
    const std::vector<unsigned char> clear(static_cast<std::size_t>(width) * height * (one_channel ? 1 : 4), 0);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (one_channel) {
        // RGB read as one and alpha from the red byte: a white glyph whose coverage is its alpha.
        const GLint white_with_alpha[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, white_with_alpha);
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Rows of one-byte pixels can have any width, so rows are taken tightly packed with no row
    // padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, one_channel ? GL_R8 : GL_RGBA, width, height, 0, one_channel ? GL_RED : GL_RGBA,
                 GL_UNSIGNED_BYTE, clear.data());
    return texture;
}

}  // namespace

FontTexture::FontTexture(GLFWwindow* window, bool one_channel) : window_(window), one_channel_(one_channel) {
    // Made now, before the window shows: making a context takes a while on a software renderer.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    // The last argument shares window_'s textures with the hidden window. If creation fails
    // maker_window_ stays null and no spare is ever made.
    maker_window_ = glfwCreateWindow(1, 1, "", nullptr, window_);
    glfwMakeContextCurrent(window_);
}

FontTexture::~FontTexture() {
    // Joined first: the thread writes spare_.
    if (maker_.joinable()) maker_.join();
    if (spare_) glDeleteTextures(1, &spare_);
    if (texture_) glDeleteTextures(1, &texture_);
    if (maker_window_) glfwDestroyWindow(maker_window_);
}

void FontTexture::upload_rows(const GlyphCache& cache, int top, int bottom) {
    const int width = cache.width();
    // Row `top` starts top × width bytes into the cache's pixels.
    const unsigned char* rows = &cache.pixels()[static_cast<std::size_t>(top) * width];
    const std::size_t count = static_cast<std::size_t>(bottom - top) * width;
    if (one_channel_) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, top, width, bottom - top, GL_RED, GL_UNSIGNED_BYTE, rows);
        return;
    }
    rgba_.resize(count);
    // Each byte becomes the alpha of a white pixel.
    for (std::size_t i = 0; i < count; ++i) rgba_[i] = IM_COL32(255, 255, 255, rows[i]);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, top, width, bottom - top, GL_RGBA, GL_UNSIGNED_BYTE, rgba_.data());
}

void FontTexture::make_spare(int width, int height) {
    if (!maker_window_) return;  // the growth makes its texture itself
    spare_width_ = width;
    spare_height_ = height;
    // The thread captures this; the destructor or take_spare joins it.
    maker_ = std::thread([this, width, height] {
        glfwMakeContextCurrent(maker_window_);
        unsigned int texture = new_texture(width, height, one_channel_);
        glFinish();  // made before the window's context binds it
        glfwMakeContextCurrent(nullptr);
        // Read only after the join, in take_spare or the destructor.
        spare_ = texture;
    });
}

unsigned int FontTexture::take_spare(int width, int height) {
    // No thread was started: 0, and update makes the texture itself.
    if (!maker_.joinable()) return 0;
    maker_.join();  // made by now, but for a burst of glyphs that outran it
    unsigned int spare = spare_;
    spare_ = 0;
    // A spare of the wrong size is deleted and 0 returned, so update makes a fresh one.
    if (spare && (spare_width_ != width || spare_height_ != height)) {  // made for an atlas built again since
        glDeleteTextures(1, &spare);
        spare = 0;
    }
    return spare;
}

void FontTexture::update(GlyphCache& cache, ImFontAtlas& atlas) {
    const bool remake = cache.generation() != generation_;
    // Taken even when remaking, so rows marked before a growth are not sent again next frame; the
    // full upload covers them.
    const std::optional<AtlasRows> changed = cache.take_changed_rows();
    if (remake || changed) {
        GLint last_texture = 0;
        // The previous binding is restored at the end, leaving the renderer's state as it was.
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &last_texture);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (remake) {
            if (texture_) glDeleteTextures(1, &texture_);
            texture_ = take_spare(cache.width(), cache.height());
            if (texture_) {
                glBindTexture(GL_TEXTURE_2D, texture_);
            } else {
                // new_texture leaves the new texture bound for the upload below.
                texture_ = new_texture(cache.width(), cache.height(), one_channel_);
            }
            upload_rows(cache, 0, cache.height());
            generation_ = cache.generation();
            // The atlas gets the new id; the old texture was deleted above.
            atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture_)));
        } else {
            glBindTexture(GL_TEXTURE_2D, texture_);
            upload_rows(cache, changed->top, changed->bottom);
        }
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last_texture));
    }
    // One maker at a time, started only when a growth would be taller. With height 1024 and no
    // limit the spare is 2048 rows.
    if (!maker_.joinable() && cache.running_low() && cache.next_height() > cache.height()) {
        make_spare(cache.width(), cache.next_height());
    }
}

}  // namespace tarvo
