#include "gui/window_fonts.h"

#include <array>

#include <fmt/format.h>

#include "gui/embedded_font.h"
#include "gui/translations/translations.h"

namespace tarvo {

namespace {

constexpr std::array<float, 4> kFontPixels = {16.0f, 18.0f, 24.0f, 28.0f};

// Of DejaVu Sans: Latin with its supplement and extension A (Polish among
// them), Greek, Cyrillic with its supplement (player names come in every
// script), general punctuation ("—", "…", "•", the quotes), "✔" and U+FFFD,
// which the toolkit draws for a character it has no glyph of.
constexpr ImWchar kLatinRanges[] = {0x0020, 0x017F, 0x0370, 0x03FF, 0x0400, 0x052F, 0x2000, 0x206F,
                                    0x2714, 0x2714, 0xFFFD, 0xFFFD, 0};

// Hangul Jamo, the compatibility Jamo and every precomposed syllable: Korean
// names use any of them.
constexpr ImWchar kHangulRanges[] = {0x1100, 0x11FF, 0x3130, 0x318F, 0xAC00, 0xD7A3, 0};

bool is_cjk(Lang lang) { return lang == Lang::zh_hans || lang == Lang::ko; }
int cjk_slot(Lang lang) { return lang == Lang::zh_hans ? 0 : 1; }

// The text a language shows on the picker and in the language combo.
void add_picker_texts(ImFontGlyphRangesBuilder& builder, Lang lang) {
    builder.AddText(lang_native_name(lang));
    builder.AddText(tr(lang, "lang.pick"));
}

// The toolkit's 2,500 ideographs of common simplified Chinese with the CJK
// punctuation, kana and full-width forms; static data of the toolkit, which
// any atlas hands out.
const ImWchar* common_chinese_ranges() {
    ImFontAtlas any;
    return any.GetGlyphRangesChineseSimplifiedCommon();
}

}  // namespace

// Glyph ranges must outlive the atlas fonts that point at them. Per CJK
// language: the picker's few characters; the interface's translations; and for
// the body text, in which outside text (names, maps, notes) appears, those
// with the script's common characters. The larger sizes show only our own
// texts, and the whole script at four sizes would outgrow the texture limit.
struct WindowFonts::Ranges {
    ImVector<ImWchar> picker[2];  // Chinese, Korean
    ImVector<ImWchar> interface[2];
    ImVector<ImWchar> body[2];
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

        ImFontGlyphRangesBuilder interface;
        add_picker_texts(interface, lang);
        for (const TranslationEntry& entry : TRANSLATIONS[lang_index(lang)]) interface.AddText(entry.text);
        interface.BuildRanges(&ranges_->interface[cjk_slot(lang)]);

        ImFontGlyphRangesBuilder body = interface;
        body.AddRanges(lang == Lang::zh_hans ? common_chinese_ranges() : kHangulRanges);
        body.BuildRanges(&ranges_->body[cjk_slot(lang)]);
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
    for (std::size_t size = 0; size < kFontPixels.size(); ++size) {
        const float pixels = kFontPixels[size];
        const bool body_text = size == static_cast<std::size_t>(FontSize::body);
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
            const ImVector<ImWchar>& ranges = !full       ? ranges_->picker[slot]
                                              : body_text ? ranges_->body[slot]
                                                          : ranges_->interface[slot];
            atlas.AddFontFromMemoryTTF(const_cast<char*>(file->bytes.data()), static_cast<int>(file->bytes.size()),
                                       pixels, &merged, ranges.Data);
        }
    }
    atlas.Build();
}

}  // namespace tarvo
