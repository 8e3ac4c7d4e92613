#include "gui/fonts/window_fonts.h"

#include <algorithm>
#include <span>
#include <string_view>

#include <fmt/format.h>
#include <imgui_internal.h>  // ImTextCharFromUtf8: the toolkit's own decoding, so we see what it draws

#include "gui/fonts/embedded_font.h"
#include "gui/translations/translations.h"

namespace tarvo {

namespace {

// Of DejaVu Sans: Latin with its supplement and extension A (Polish among
// them), Greek, Cyrillic with its supplement (player names come in every
// script), general punctuation ("—", "…", "•", the quotes), "✔" and U+FFFD,
// which the toolkit draws for a character it has no glyph of.
constexpr ImWchar kLatinRanges[] = {0x0020, 0x017F, 0x0370, 0x03FF, 0x0400, 0x052F, 0x2000, 0x206F,
                                    0x2714, 0x2714, 0xFFFD, 0xFFFD, 0};

bool is_cjk(Lang lang) { return lang == Lang::zh_hans || lang == Lang::ko; }
int cjk_slot(Lang lang) { return lang == Lang::zh_hans ? 0 : 1; }

std::string_view dejavu_text() {
    std::span<const unsigned char> bytes = dejavu_sans_bytes();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The characters past ASCII of the texts, once each, in order.
std::vector<ImWchar> characters_of(const std::vector<std::string_view>& texts) {
    std::vector<ImWchar> found;
    for (std::string_view text : texts) {
        const char* at = text.data();
        const char* const end = at + text.size();
        while (at < end) {
            unsigned int code_point = 0;
            at += ImTextCharFromUtf8(&code_point, at, end);
            if (code_point >= 0x80 && code_point <= 0xFFFF) found.push_back(static_cast<ImWchar>(code_point));
        }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// The build settings of the fonts: DejaVu Sans as the toolkit's defaults
// (three times oversampled across); the system fonts, whose many glyphs are
// drawn once across and snapped to whole pixels.
ImFontConfig own_style() { return ImFontConfig(); }

ImFontConfig system_style() {
    ImFontConfig config;
    config.OversampleH = 1;
    config.PixelSnapH = true;
    return config;
}

// The texture is this wide (a 4K screen at 200 % has twice the pixels to a
// glyph), and a build keeps half as many rows free for the glyphs to come.
int texture_width(float scale, int limit) {
    const int width = scale > 1.5f ? 4096 : 2048;
    return limit > 0 ? std::min(width, limit) : width;
}

}  // namespace

ImFont* window_font(FontSize size) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    int index = static_cast<int>(size);
    return index < atlas->Fonts.Size ? atlas->Fonts[index] : ImGui::GetFont();
}

WindowFonts::WindowFonts(FontSearch search, LogLine log)
    : search_(std::move(search)), log_(std::move(log)), own_face_(dejavu_text()) {
    for (Lang lang : {Lang::zh_hans, Lang::ko}) {
        std::vector<std::string_view> picker = {lang_native_name(lang), tr(lang, "lang.pick")};
        picker_texts_[cjk_slot(lang)] = characters_of(picker);
        for (const TranslationEntry& entry : TRANSLATIONS[lang_index(lang)]) picker.push_back(entry.text);
        own_texts_[cjk_slot(lang)] = characters_of(picker);
    }
}

WindowFonts::~WindowFonts() = default;

std::string WindowFonts::full_font_path() const { return full_font_ ? full_font_->path : std::string(); }

void WindowFonts::use_language(Lang lang, bool first) {
    if (first) {
        for (Lang cjk : {Lang::zh_hans, Lang::ko}) {
            const int slot = cjk_slot(cjk);
            text_fonts_[slot] = find_cjk_font(search_, cjk);
            text_faces_[slot] = text_fonts_[slot] ? std::make_unique<FontFace>(text_fonts_[slot]->bytes) : nullptr;
        }
        build_needed_ = true;
    }
    if (!is_cjk(lang)) return;
    std::shared_ptr<const FontFile> font = first ? text_fonts_[cjk_slot(lang)] : find_cjk_font(search_, lang);
    if (!font) {
        log_(fmt::format("gui: no system font found for {}; text may not render", lang_code(lang)));
        return;
    }
    full_language_ = lang;
    full_font_ = std::move(font);
    full_face_ = std::make_unique<FontFace>(full_font_->bytes);
    demand_.forget();  // the new font may hold what the last one lacked
    language_changed_ = true;
}

void WindowFonts::use_scale(float scale) {
    if (scale == scale_) return;
    scale_ = scale;
    build_needed_ = true;
}

void WindowFonts::build(ImFontAtlas& atlas) {
    const int width = texture_width(scale_, texture_limit_);
    int reserve_rows = width / 2;
    int reserve = -1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        atlas.Clear();
        atlas.TexDesiredWidth = width;
        atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
        for (float points : kFontPoints) {
            ImFontConfig config = own_style();
            config.FontDataOwnedByAtlas = false;  // the toolkit copies the bytes
            atlas.AddFontFromMemoryTTF(const_cast<char*>(dejavu_text().data()), static_cast<int>(dejavu_text().size()),
                                       points * scale_, &config, kLatinRanges);
        }
        reserve = reserve_rows > 0 ? GlyphCache::reserve_rows(atlas, reserve_rows) : -1;
        atlas.Build();
        if (texture_limit_ <= 0 || atlas.TexHeight <= texture_limit_ || reserve_rows == 0) break;
        // Past the limit: as many free rows as fit.
        reserve_rows = std::max(0, reserve_rows - (atlas.TexHeight - texture_limit_) - 2 * atlas.TexGlyphPadding);
    }
    cache_.adopt(atlas, reserve, texture_limit_);
    for (auto& added : in_atlas_) added.reset();
    texture_full_ = false;
    build_needed_ = false;
}

void WindowFonts::queue_own_texts() {
    for (Lang lang : {Lang::zh_hans, Lang::ko}) {
        const Source source = lang == Lang::zh_hans ? Source::chinese_texts : Source::korean_texts;
        for (std::size_t font = 0; font < kAtlasFonts; ++font) {
            for (ImWchar code_point : picker_texts_[cjk_slot(lang)]) preload_.push_back({font, code_point, source});
        }
    }
    if (!full_language_) return;
    for (std::size_t font = 0; font < kAtlasFonts; ++font) {
        for (ImWchar code_point : own_texts_[cjk_slot(*full_language_)]) {
            preload_.push_back({font, code_point, Source::installed});
        }
    }
}

const FontFace* WindowFonts::face_for(const Wanted& wanted) const {
    if (own_face_.holds(wanted.code_point)) return &own_face_;
    const FontFace* face = nullptr;
    switch (wanted.source) {
        case Source::installed: face = full_face_.get(); break;
        case Source::chinese_texts: face = text_faces_[0].get(); break;
        case Source::korean_texts: face = text_faces_[1].get(); break;
    }
    return face && face->holds(wanted.code_point) ? face : nullptr;
}

std::size_t WindowFonts::add_waiting(ImFontAtlas& atlas, std::deque<Wanted>& queue, std::size_t& budget,
                                     bool keep) {
    static const ImFontConfig kOwnStyle = own_style();
    static const ImFontConfig kSystemStyle = system_style();
    std::size_t left_out = 0;
    while (!queue.empty() && (budget > 0 || texture_full_)) {
        const Wanted wanted = queue.front();
        queue.pop_front();
        std::bitset<0x10000>& in_atlas = in_atlas_[wanted.font];
        // Added since the lookup tables were last built, or by the build.
        if (in_atlas.test(wanted.code_point) ||
            atlas.Fonts[static_cast<int>(wanted.font)]->FindGlyphNoFallback(wanted.code_point)) {
            continue;
        }
        const FontFace* face = face_for(wanted);
        if (!face) continue;  // no font holds it: it stays noted, and is not asked for again
        // Once the texture is full at the limit, the rest is left out as it comes.
        if (!texture_full_) {
            --budget;
            const ImFontConfig& style = face == &own_face_ ? kOwnStyle : kSystemStyle;
            texture_full_ = !cache_.add(atlas, wanted.font, *face, style, wanted.code_point);
        }
        if (texture_full_) {
            ++left_out;
            continue;
        }
        in_atlas.set(wanted.code_point);
        if (keep) added_.push_back(wanted);
    }
    return left_out;
}

FontChange WindowFonts::update(ImFontAtlas& atlas) {
    FontChange change = FontChange::none;
    if (build_needed_) {
        build(atlas);
        change = FontChange::build;
        language_changed_ = false;
        // What was added comes back at the new size, before anything else.
        noted_.assign(added_.begin(), added_.end());
        added_.clear();
        preload_.clear();
        queue_own_texts();
    } else if (language_changed_) {
        cache_.forget_added(atlas);
        for (auto& added : in_atlas_) added.reset();
        texture_full_ = false;
        change = FontChange::glyphs;
        language_changed_ = false;
        noted_.clear();
        added_.clear();
        preload_.clear();
        queue_own_texts();
    }
    for (std::size_t font = 0; font < kAtlasFonts; ++font) {
        for (ImWchar code_point : demand_.take(font)) noted_.push_back({font, code_point, Source::installed});
    }
    if (noted_.empty() && preload_.empty()) return change;

    const std::size_t added_before = cache_.added_count();
    std::size_t budget = kGlyphsPerFrame;
    std::size_t left_out = add_waiting(atlas, noted_, budget, true);
    left_out += add_waiting(atlas, preload_, budget, false);
    if (left_out > 0) {
        if (!told_texture_full_) {
            log_(fmt::format("gui: the font texture is at the renderer's limit of {0} x {0} pixels; {1} more "
                             "characters keep the fallback glyph",
                             texture_limit_, left_out));
            told_texture_full_ = true;
        }
    }
    if (cache_.added_count() != added_before) {
        cache_.finish_adding(atlas);
        if (change == FontChange::none) change = FontChange::glyphs;
    }
    return change;
}

}  // namespace tarvo
