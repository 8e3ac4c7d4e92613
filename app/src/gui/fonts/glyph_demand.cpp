#include "gui/fonts/glyph_demand.h"

#include <imgui_internal.h>  // ImTextCharFromUtf8: the toolkit's own decoding, so we see what it draws

namespace tarvo {

namespace {

GlyphDemand* g_demand = nullptr;

// The font's index in its atlas; kAtlasFonts for a font past the noted ones.
std::size_t atlas_index(const ImFont* font) {
    const ImVector<ImFont*>& fonts = font->ContainerAtlas->Fonts;
    for (int i = 0; i < fonts.Size && static_cast<std::size_t>(i) < kAtlasFonts; ++i) {
        if (fonts[i] == font) return static_cast<std::size_t>(i);
    }
    return kAtlasFonts;
}

}  // namespace

void GlyphDemand::note(std::size_t font, ImWchar code_point) {
    if (seen_[font].test(code_point)) return;
    seen_[font].set(code_point);
    new_[font].push_back(code_point);
}

std::vector<ImWchar> GlyphDemand::take(std::size_t font) {
    std::vector<ImWchar> taken;
    taken.swap(new_[font]);
    return taken;
}

bool GlyphDemand::has_new() const {
    for (const std::vector<ImWchar>& noted : new_) {
        if (!noted.empty()) return true;
    }
    return false;
}

void GlyphDemand::forget() {
    for (std::size_t font = 0; font < kAtlasFonts; ++font) {
        seen_[font].reset();
        new_[font].clear();
    }
}

void set_glyph_demand(GlyphDemand* demand) { g_demand = demand; }

void note_drawn_text(std::string_view text) {
    if (!g_demand) return;
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at < end && static_cast<unsigned char>(*at) < 0x80) ++at;
    if (at == end) return;  // the atlas holds all of ASCII

    const ImFont* font = ImGui::GetFont();
    const std::size_t index = atlas_index(font);
    if (index == kAtlasFonts) return;
    while (at < end) {
        if (static_cast<unsigned char>(*at) < 0x80) {
            ++at;
            continue;
        }
        unsigned int code_point = 0;
        at += ImTextCharFromUtf8(&code_point, at, end);
        // Past 16 bits the toolkit draws U+FFFD in its place, which the atlas has.
        if (code_point > 0xFFFF) continue;
        if (font->FindGlyphNoFallback(static_cast<ImWchar>(code_point))) continue;
        g_demand->note(index, static_cast<ImWchar>(code_point));
    }
}

}  // namespace tarvo
