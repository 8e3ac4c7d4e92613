// CPU cost of the window without a display: one frame of the language picker
// and of the main panel (in microseconds), and the font step that builds the
// atlas (in milliseconds) for a Latin-only interface and with the Chinese or
// Korean glyphs merged from the system font (here the WenQuanYi collection).
// Each font step prints the atlas's size in pixels and, as `earlier_ms`, the
// step's time before the body text took the scripts' common characters.
#include <benchmark/benchmark.h>

#include "support/headless_gui.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

const std::filesystem::path kCjk = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// The figures of the font steps when only the translations were merged.
constexpr double kEarlierLatinMs = 9.2;
constexpr double kEarlierChineseMs = 28.9;
constexpr double kEarlierKoreanMs = 21.4;

void atlas_counters(benchmark::State& state, double earlier_ms) {
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    state.counters["glyphs"] = atlas.Fonts[0]->Glyphs.Size;
    state.counters["atlas_w"] = atlas.TexWidth;
    state.counters["atlas_h"] = atlas.TexHeight;
    if (earlier_ms > 0) state.counters["earlier_ms"] = earlier_ms;
}

void frames(benchmark::State& state, bool first_run) {
    test::TempDir home;
    GuiApp app = test::make_gui_app(home.file("tarvo.db"));
    app.first_run = first_run;
    test::HeadlessGui gui;
    gui.frame(app);
    for (auto _ : state) gui.frame(app);
}

void BM_PickerFrame(benchmark::State& state) { frames(state, true); }
BENCHMARK(BM_PickerFrame)->Unit(benchmark::kMicrosecond);

void BM_MainPanelFrame(benchmark::State& state) { frames(state, false); }
BENCHMARK(BM_MainPanelFrame)->Unit(benchmark::kMicrosecond);

WindowFonts make_fonts(bool system_fonts) {
    return WindowFonts(FontSearch{"", system_fonts ? std::vector{kCjk} : std::vector<std::filesystem::path>{}},
                       [](const std::string&) {});
}

// The first font step of a run in English: the atlas built from nothing,
// without system fonts and with the language names merged from one.
void first_step(benchmark::State& state, bool system_fonts, double earlier_ms) {
    ImGuiContext* context = ImGui::CreateContext();
    WindowFonts fonts = make_fonts(system_fonts);
    for (auto _ : state) {
        fonts.use_language(Lang::en, true);
        fonts.build_if_needed(*ImGui::GetIO().Fonts, 0);
    }
    atlas_counters(state, earlier_ms);
    ImGui::DestroyContext(context);
}

void BM_FontStepLatinOnly(benchmark::State& state) { first_step(state, false, kEarlierLatinMs); }
BENCHMARK(BM_FontStepLatinOnly)->Unit(benchmark::kMillisecond);

void BM_FontStepEnglishWithLanguageNames(benchmark::State& state) { first_step(state, true, 0); }
BENCHMARK(BM_FontStepEnglishWithLanguageNames)->Unit(benchmark::kMillisecond);

// A change of language from English: the language's file read and the atlas
// rebuilt with its glyphs.
void switch_step(benchmark::State& state, Lang lang, double earlier_ms) {
    ImGuiContext* context = ImGui::CreateContext();
    WindowFonts fonts = make_fonts(true);
    fonts.use_language(Lang::en, true);
    fonts.build_if_needed(*ImGui::GetIO().Fonts, 0);
    for (auto _ : state) {
        fonts.use_language(lang, false);
        fonts.build_if_needed(*ImGui::GetIO().Fonts, 0);
    }
    atlas_counters(state, earlier_ms);
    ImGui::DestroyContext(context);
}

void BM_FontStepChinese(benchmark::State& state) { switch_step(state, Lang::zh_hans, kEarlierChineseMs); }
BENCHMARK(BM_FontStepChinese)->Unit(benchmark::kMillisecond);

void BM_FontStepKorean(benchmark::State& state) { switch_step(state, Lang::ko, kEarlierKoreanMs); }
BENCHMARK(BM_FontStepKorean)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvo

BENCHMARK_MAIN();
