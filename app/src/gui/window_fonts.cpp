#include "gui/window_fonts.h"

#include <array>

#include <fmt/format.h>

#include "gui/embedded_font.h"
#include "gui/translations/translations.h"

namespace tarvo {

namespace {

constexpr std::array<float, 4> kFontPixels = {16.0f, 18.0f, 24.0f, 28.0f};

// Of DejaVu Sans: Latin with its supplement and extension A (Polish among
// them), general punctuation ("—", "…", "•", the quotes), "✔" and U+FFFD, which the
// toolkit draws for a character it has no glyph of.
constexpr ImWchar kLatinRanges[] = {0x0020, 0x017F, 0x2000, 0x206F, 0x2714, 0x2714, 0xFFFD, 0xFFFD, 0};

bool is_cjk(Lang lang) { return lang == Lang::zh_hans || lang == Lang::ko; }
int cjk_slot(Lang lang) { return lang == Lang::zh_hans ? 0 : 1; }

// The text a language shows on the picker and in the language combo.
void add_picker_texts(ImFontGlyphRangesBuilder& builder, Lang lang) {
    builder.AddText(lang_native_name(lang));
    builder.AddText(tr(lang, "lang.pick"));
}

}  // namespace

// Glyph ranges must outlive the atlas fonts that point at them.
struct WindowFonts::Ranges {
    ImVector<ImWchar> picker[2];  // Chinese, Korean
    ImVector<ImWchar> full[2];
};

ImFont* window_font(FontSize size) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    int index = static_cast<int>(size);
    return index < atlas->Fonts.Size ? atlas->Fonts[index] : ImGui::GetFont();
}

WindowFonts::WindowFonts(FontSearch search, LogLine log)
    : search_(std::move(search)), log_(std::move(log)), ranges_(std::make_unique<Ranges>()) {
    for (Lang lang : {Lang::zh_hans, Lang::ko}) {
        ImFontGlyphRangesBuilder picker;
        add_picker_texts(picker, lang);
        picker.BuildRanges(&ranges_->picker[cjk_slot(lang)]);

        ImFontGlyphRangesBuilder full;
        add_picker_texts(full, lang);
        for (const TranslationEntry& entry : TRANSLATIONS[lang_index(lang)]) full.AddText(entry.text);
        full.BuildRanges(&ranges_->full[cjk_slot(lang)]);
    }
}

WindowFonts::~WindowFonts() = default;

std::string WindowFonts::full_font_path() const { return full_font_ ? full_font_->path : std::string(); }

bool WindowFonts::install(ImFontAtlas& atlas, Lang lang, bool first) {
    bool rebuild = first;
    if (first) {
        for (Lang cjk : {Lang::zh_hans, Lang::ko}) picker_fonts_[cjk_slot(cjk)] = find_cjk_font(search_, cjk);
    }
    if (is_cjk(lang)) {
        std::shared_ptr<const FontFile> font = first ? picker_fonts_[cjk_slot(lang)] : find_cjk_font(search_, lang);
        if (font) {
            full_language_ = lang;
            full_font_ = std::move(font);
            rebuild = true;
        } else {
            log_(fmt::format("gui: no system font found for {}; text may not render", lang_code(lang)));
        }
    }
    if (rebuild) build(atlas);
    return rebuild;
}

void WindowFonts::build(ImFontAtlas& atlas) const {
    atlas.Clear();
    std::span<const unsigned char> dejavu = dejavu_sans_bytes();
    for (float pixels : kFontPixels) {
        ImFontConfig own;
        own.FontDataOwnedByAtlas = false;  // static bytes
        atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(dejavu.data()), static_cast<int>(dejavu.size()), pixels,
                                   &own, kLatinRanges);
        for (Lang cjk : {Lang::zh_hans, Lang::ko}) {
            int slot = cjk_slot(cjk);
            bool full = full_language_ == cjk;
            const FontFile* file = full ? full_font_.get() : picker_fonts_[slot].get();
            if (!file) continue;
            ImFontConfig merged;
            merged.MergeMode = true;
            merged.FontDataOwnedByAtlas = false;  // kept alive by this object
            merged.OversampleH = 1;
            merged.PixelSnapH = true;
            const ImVector<ImWchar>& ranges = full ? ranges_->full[slot] : ranges_->picker[slot];
            atlas.AddFontFromMemoryTTF(const_cast<char*>(file->bytes.data()), static_cast<int>(file->bytes.size()),
                                       pixels, &merged, ranges.Data);
        }
    }
    atlas.Build();
}

}  // namespace tarvo
