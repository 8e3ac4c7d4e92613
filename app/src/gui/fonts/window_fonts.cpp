#include "gui/fonts/window_fonts.h"

#include <span>
#include <string_view>

#include <fmt/format.h>
#include <stb_truetype.h>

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
// `built` holds, per atlas font, the ranges of its last build with the
// characters added on demand: DejaVu Sans's, then the system font's.
struct WindowFonts::Ranges {
    ImVector<ImWchar> picker[2];  // Chinese, Korean
    ImVector<ImWchar> interface[2];
    ImVector<ImWchar> body[2];
    ImVector<ImWchar> built[kAtlasFonts][2];
};

// A font file as the rasteriser reads it, to ask which characters it holds.
struct WindowFonts::Face {
    explicit Face(std::string_view bytes) {
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        int offset = stbtt_GetFontOffsetForIndex(data, 0);
        usable = offset >= 0 && stbtt_InitFont(&info, data, offset) != 0;
    }
    bool holds(ImWchar code_point) const { return usable && stbtt_FindGlyphIndex(&info, code_point) != 0; }

    stbtt_fontinfo info{};
    bool usable = false;
};

namespace {

// `base` with `added`, into `out`.
void build_ranges(const ImWchar* base, const std::vector<ImWchar>& added, ImVector<ImWchar>& out) {
    ImFontGlyphRangesBuilder builder;
    builder.AddRanges(base);
    for (ImWchar code_point : added) builder.AddChar(code_point);
    out.clear();
    builder.BuildRanges(&out);
}

std::string_view dejavu_text() {
    std::span<const unsigned char> bytes = dejavu_sans_bytes();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

ImFont* window_font(FontSize size) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    int index = static_cast<int>(size);
    return index < atlas->Fonts.Size ? atlas->Fonts[index] : ImGui::GetFont();
}

WindowFonts::WindowFonts(FontSearch search, LogLine log)
    : search_(std::move(search)),
      log_(std::move(log)),
      ranges_(std::make_unique<Ranges>()),
      own_face_(std::make_unique<Face>(dejavu_text())) {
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

void WindowFonts::use_language(Lang lang, bool first) {
    if (first) {
        for (Lang cjk : {Lang::zh_hans, Lang::ko}) picker_fonts_[cjk_slot(cjk)] = find_cjk_font(search_, cjk);
        changed_ = true;
        files_changed_ = true;
    }
    if (!is_cjk(lang)) return;
    std::shared_ptr<const FontFile> font = first ? picker_fonts_[cjk_slot(lang)] : find_cjk_font(search_, lang);
    if (!font) {
        log_(fmt::format("gui: no system font found for {}; text may not render", lang_code(lang)));
        return;
    }
    full_language_ = lang;
    full_font_ = std::move(font);
    full_face_ = std::make_unique<Face>(full_font_->bytes);
    demand_.forget();  // the new font may hold what the last one lacked
    changed_ = true;
    files_changed_ = true;
}

void WindowFonts::use_scale(float scale) {
    if (scale == scale_) return;
    scale_ = scale;
    changed_ = true;
}

bool WindowFonts::holds(ImWchar code_point) const {
    return own_face_->holds(code_point) || (full_face_ && full_face_->holds(code_point));
}

WindowFonts::PerFont WindowFonts::take_held_characters() {
    // A character that no font holds stays noted, so it is never asked for again.
    PerFont held;
    for (std::size_t font = 0; font < kAtlasFonts; ++font) {
        for (ImWchar code_point : demand_.take(font)) {
            if (holds(code_point)) held[font].push_back(code_point);
        }
    }
    return held;
}

bool WindowFonts::fits(const ImFontAtlas& atlas) const {
    return texture_limit_ <= 0 || (atlas.TexWidth <= texture_limit_ && atlas.TexHeight <= texture_limit_);
}

bool WindowFonts::build_if_needed(ImFontAtlas& atlas, double now_seconds) {
    const bool batch_due = demand_.has_new() && (changed_ || !last_build_ ||
                                                 now_seconds - *last_build_ >= kSecondsBetweenGlyphBuilds);
    if (!changed_ && !batch_due) return false;
    PerFont batch;
    if (batch_due) batch = take_held_characters();
    std::size_t batch_size = 0;
    for (std::size_t font = 0; font < kAtlasFonts; ++font) {
        batch_size += batch[font].size();
        added_[font].insert(added_[font].end(), batch[font].begin(), batch[font].end());
    }
    if (!changed_ && batch_size == 0) return false;

    build(atlas);
    if (!fits(atlas) && common_characters_) {
        // The common set goes first: its characters still come on demand.
        common_characters_ = false;
        build(atlas);
    }
    if (!fits(atlas) && batch_size > 0) {
        for (std::size_t font = 0; font < kAtlasFonts; ++font) {
            added_[font].resize(added_[font].size() - batch[font].size());
        }
        build(atlas);
        if (!told_texture_full_) {
            log_(fmt::format("gui: the font texture is at the renderer's limit of {0} x {0} pixels; {1} more "
                             "characters keep the fallback glyph",
                             texture_limit_, batch_size));
            told_texture_full_ = true;
        }
    }
    changed_ = false;
    last_build_ = now_seconds;
    return true;
}

std::vector<WindowFonts::AtlasInput> WindowFonts::atlas_inputs() {
    std::vector<AtlasInput> inputs;
    for (std::size_t size = 0; size < kAtlasFonts; ++size) {
        const float pixels = kFontPoints[size] * scale_;
        const bool body_text = size == static_cast<std::size_t>(FontSize::body);
        build_ranges(kLatinRanges, added_[size], ranges_->built[size][0]);
        inputs.push_back({dejavu_text(), pixels, ranges_->built[size][0].Data, false});
        for (Lang cjk : {Lang::zh_hans, Lang::ko}) {
            int slot = cjk_slot(cjk);
            bool full = full_language_ == cjk;
            const FontFile* file = full ? full_font_.get() : picker_fonts_[slot].get();
            if (!file) continue;
            const ImVector<ImWchar>* ranges = &ranges_->picker[slot];
            if (full) {
                // The characters added on demand come from the installed font alone.
                const ImVector<ImWchar>& base =
                    body_text && common_characters_ ? ranges_->body[slot] : ranges_->interface[slot];
                build_ranges(base.Data, added_[size], ranges_->built[size][1]);
                ranges = &ranges_->built[size][1];
            }
            inputs.push_back({file->bytes, pixels, ranges->Data, true});
        }
    }
    return inputs;
}

void WindowFonts::build(ImFontAtlas& atlas) {
    std::vector<AtlasInput> inputs = atlas_inputs();
    // The toolkit keeps a copy of the file of each font it is given: 40 MB
    // for a CJK collection at four sizes. While the files stay the same, only
    // the sizes and characters of its inputs change, and it builds again.
    const bool same_files = !files_changed_ && built_into_ == &atlas &&
                            atlas.ConfigData.Size == static_cast<int>(inputs.size());
    if (same_files) {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            atlas.ConfigData[static_cast<int>(i)].SizePixels = inputs[i].pixels;
            atlas.ConfigData[static_cast<int>(i)].GlyphRanges = inputs[i].ranges;
        }
    } else {
        atlas.Clear();
        for (const AtlasInput& input : inputs) {
            ImFontConfig config;
            config.FontDataOwnedByAtlas = false;  // the toolkit copies the bytes
            if (input.merged) {
                config.MergeMode = true;
                config.OversampleH = 1;
                config.PixelSnapH = true;
            }
            atlas.AddFontFromMemoryTTF(const_cast<char*>(input.bytes.data()), static_cast<int>(input.bytes.size()),
                                       input.pixels, &config, input.ranges);
        }
        files_changed_ = false;
        built_into_ = &atlas;
    }
    atlas.Build();
}

}  // namespace tarvo
