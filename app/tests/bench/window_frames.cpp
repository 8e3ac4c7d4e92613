// CPU cost of the window without a display:
// - one frame of the language picker and of the main panel (in microseconds);
// - the first font step of each interface, which builds the atlas (in
//   milliseconds), at display scale 1 and 2, with the atlas's size in pixels
//   and its glyphs; the Chinese and Korean glyphs come from the system font
//   (here the WenQuanYi collection);
// - one build that adds a character a frame drew and the atlas lacked;
// - a frame of names in both scripts once every character is in the atlas,
//   with the widgets noting what they draw and, beside it, without.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/utf8.h"
#include "gui/fonts/glyph_demand.h"
#include "support/headless_gui.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

const std::filesystem::path kCjk = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

void atlas_counters(benchmark::State& state) {
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    state.counters["glyphs"] = atlas.Fonts[0]->Glyphs.Size;
    state.counters["atlas_w"] = atlas.TexWidth;
    state.counters["atlas_h"] = atlas.TexHeight;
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

WindowFonts make_fonts() {
    return WindowFonts(FontSearch{"", std::vector{kCjk}}, [](const std::string&) {});
}

// The first font step of a run whose stored language is `lang`, at a scale.
void first_step(benchmark::State& state, Lang lang, float scale) {
    ImGuiContext* context = ImGui::CreateContext();
    WindowFonts fonts = make_fonts();
    for (auto _ : state) {
        fonts.use_language(lang, true);
        fonts.use_scale(scale);
        fonts.build_if_needed(*ImGui::GetIO().Fonts, 0);
    }
    atlas_counters(state);
    ImGui::DestroyContext(context);
}

void BM_FirstFontStep(benchmark::State& state) {
    first_step(state, static_cast<Lang>(state.range(0)), static_cast<float>(state.range(1)));
}
// Arguments: the language (0 English, 2 Chinese, 3 Korean), the scale.
BENCHMARK(BM_FirstFontStep)
    ->ArgNames({"lang", "scale"})
    ->ArgsProduct({{0, 2, 3}, {1, 2}})
    ->Unit(benchmark::kMillisecond);

// Rare ideographs and Hangul that the first build leaves out: one is drawn
// per iteration, and the next font step adds it.
std::vector<ImWchar> characters_left_out(Lang lang) {
    std::vector<ImWchar> out;
    for (char32_t c = 0x4E00; c < 0x9FA5 && out.size() < 400; c += 7) {
        if (!window_font(FontSize::body)->FindGlyphNoFallback(static_cast<ImWchar>(c))) out.push_back(static_cast<ImWchar>(c));
    }
    if (lang == Lang::zh_hans) {
        for (char32_t c = 0xAC00; c < 0xD7A3 && out.size() < 800; c += 13) out.push_back(static_cast<ImWchar>(c));
    }
    return out;
}

void BM_GlyphBuild(benchmark::State& state) {
    const Lang lang = static_cast<Lang>(state.range(0));
    ImGuiContext* context = ImGui::CreateContext();
    WindowFonts fonts = make_fonts();
    fonts.use_language(lang, true);
    fonts.use_scale(static_cast<float>(state.range(1)));
    fonts.build_if_needed(*ImGui::GetIO().Fonts, 0);
    std::vector<ImWchar> left_out = characters_left_out(lang);
    std::size_t next = 0;
    double now = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fonts.demand().note(0, left_out[next++ % left_out.size()]);
        now += kSecondsBetweenGlyphBuilds;
        state.ResumeTiming();
        fonts.build_if_needed(*ImGui::GetIO().Fonts, now);
    }
    atlas_counters(state);
    ImGui::DestroyContext(context);
}
BENCHMARK(BM_GlyphBuild)
    ->ArgNames({"lang", "scale"})
    ->ArgsProduct({{2, 3}, {1, 2}})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// 500 history rows of 4v4 lineups whose names mix both scripts and rare
// characters, with the window open over the main panel.
HistoryView names_of_both_scripts() {
    const char* names[] = {"安娜", "张伟", "흑요석", "김민준", "王喆", "李赟", "박서준", "Иван", "犇犇", "최지우"};
    HistoryView view;
    for (int i = 0; i < 500; ++i) {
        GameRow row;
        row.id = 500 - i;
        row.started_at = 1714579200 - int64_t{i} * 1800;
        row.ended_at = row.started_at + 900;
        row.my_tag = "主播#1234";
        row.opponent = std::string(names[i % 10]) + "#" + std::to_string(1000 + i);
        row.mode = "4v4";
        row.result = i % 2 ? "win" : "loss";
        row.realm = "w3champions";
        std::vector<GamePlayerRow>& lineup = view.lineups[row.id];
        for (uint32_t p = 0; p < 8; ++p) {
            GamePlayerRow player;
            player.name = p == 0 ? "主播#1234" : std::string(names[(i + p) % 10]) + "#" + std::to_string(p);
            player.team = p % 2;
            player.color = p;
            lineup.push_back(std::move(player));
        }
        view.rows.push_back(std::move(row));
    }
    return view;
}

void BM_FrameWithNoNewCharacter(benchmark::State& state) {
    const Lang lang = static_cast<Lang>(state.range(0));
    const bool noting = state.range(1) != 0;
    test::TempDir home;
    GuiApp app = test::make_gui_app(home.file("tarvo.db"));
    app.first_run = false;
    app.app_settings->lock()->language = lang;
    app.tag_text = "主播#1234";
    app.history = names_of_both_scripts();
    app.history_open = true;
    test::HeadlessGui gui(FontSearch{"", std::vector{kCjk}});
    gui.frames_for(app, 2 * kSecondsBetweenGlyphBuilds);  // every character drawn is in by now
    set_item_notes(nullptr);
    gui.set_glyph_noting(noting);
    int builds = 0;
    for (auto _ : state) {
        gui.frame(app);
        builds += gui.last_frame_rebuilt_fonts() ? 1 : 0;
    }
    state.counters["builds"] = builds;
}
// Arguments: the language (2 Chinese, 3 Korean), whether the widgets note the characters.
BENCHMARK(BM_FrameWithNoNewCharacter)
    ->ArgNames({"lang", "noting"})
    ->ArgsProduct({{2, 3}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarvo

BENCHMARK_MAIN();
