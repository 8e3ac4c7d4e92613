// What a user of the window waits for, in milliseconds unless said:
// - the first frame of a run: the atlas built, the language's own glyphs
//   added, the texture made and the frame drawn, per interface and scale;
// - the frames that meet new characters: 50 or 500 names' characters the
//   atlas lacks come into view, the frame that meets them and the one that
//   draws them with their glyphs (drawn, uploaded, drawn again);
// - the frame after a change of language at scale 2, and the one after it;
// - a frame of the picker, of the main panel, and of names in both scripts
//   once every character is in the atlas (in microseconds), with the widgets
//   noting what they draw and, beside it, without.
// With a display (xvfb-run) the texture is the renderer's and each frame is
// drawn and finished by it (llvmpipe here); without one, the counter `gl` is
// 0 and only the CPU's part is measured. The Chinese and Korean glyphs come
// from the stand-in system font (the WenQuanYi collection).
#include <benchmark/benchmark.h>

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "common/utf8.h"
#include "gui/fonts/font_texture.h"
#include "gui/fonts/glyph_demand.h"
#include "support/headless_gui.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

const std::filesystem::path kCjk = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// A hidden window whose GL context draws the frames, when there is a display.
class Renderer {
public:
    Renderer() {
        if (!glfwInit()) return;
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window_ = glfwCreateWindow(2000, 1320, "bench", nullptr, nullptr);
        if (!window_) return;
        glfwMakeContextCurrent(window_);
        const int major = glfwGetWindowAttrib(window_, GLFW_CONTEXT_VERSION_MAJOR);
        const int minor = glfwGetWindowAttrib(window_, GLFW_CONTEXT_VERSION_MINOR);
        one_channel_ = major > 3 || (major == 3 && minor >= 3);
    }
    ~Renderer() {
        if (window_) glfwDestroyWindow(window_);
        glfwTerminate();
    }
    bool on() const { return window_ != nullptr; }
    bool one_channel() const { return one_channel_; }
    GLFWwindow* window() const { return window_; }

private:
    GLFWwindow* window_ = nullptr;
    bool one_channel_ = false;
};

Renderer& renderer() {
    static Renderer shared;
    return shared;
}

// A window record and its headless frames, drawn by the renderer when there is one.
class Window {
public:
    explicit Window(Lang lang, float scale, bool history = false) {
        app_.first_run = false;
        app_.app_settings->lock()->language = lang;
        app_.tag_text = "主播#1234";
        gui_->set_content_scale(scale);
        ImGui::GetIO().DisplaySize = ImVec2(1000 * scale, 660 * scale);
        app_.history_open = history;
        if (renderer().on()) {
            ImGui_ImplOpenGL3_Init("#version 130");
            ImGui_ImplOpenGL3_CreateDeviceObjects();
            ImGui_ImplOpenGL3_DestroyFontsTexture();
            texture_ = std::make_unique<FontTexture>(renderer().window(), renderer().one_channel());
        }
    }
    ~Window() {
        texture_.reset();
        if (renderer().on()) ImGui_ImplOpenGL3_Shutdown();
    }

    void frame() {
        gui_->frame(app_);
        if (!texture_) return;
        texture_->update(gui_->fonts().cache(), *ImGui::GetIO().Fonts);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glFinish();
    }

    GuiApp& app() { return app_; }
    test::HeadlessGui& gui() { return *gui_; }

private:
    test::TempDir home_;
    GuiApp app_ = test::make_gui_app(home_.file("tarvo.db"));
    std::unique_ptr<test::HeadlessGui> gui_ = std::make_unique<test::HeadlessGui>(FontSearch{"", std::vector{kCjk}});
    std::unique_ptr<FontTexture> texture_;
};

void counters(benchmark::State& state, Window& window) {
    const GlyphCache& cache = window.gui().fonts().cache();
    state.counters["atlas_w"] = cache.width();
    state.counters["atlas_h"] = cache.height();
    state.counters["glyphs"] = static_cast<double>(cache.added_count());
    state.counters["gl"] = renderer().on() ? 1 : 0;
}

void picker_or_panel(benchmark::State& state, bool first_run) {
    Window window(Lang::en, 1);
    window.app().first_run = first_run;
    window.frame();
    window.frame();
    for (auto _ : state) window.gui().frame(window.app());
}

void BM_PickerFrame(benchmark::State& state) { picker_or_panel(state, true); }
BENCHMARK(BM_PickerFrame)->Unit(benchmark::kMicrosecond);

void BM_MainPanelFrame(benchmark::State& state) { picker_or_panel(state, false); }
BENCHMARK(BM_MainPanelFrame)->Unit(benchmark::kMicrosecond);

// Arguments: the language (0 English, 2 Chinese, 3 Korean), the scale.
void BM_FirstFrame(benchmark::State& state) {
    const Lang lang = static_cast<Lang>(state.range(0));
    const float scale = static_cast<float>(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<Window>(lang, scale);
        state.ResumeTiming();
        window->frame();
        state.PauseTiming();
        counters(state, *window);
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstFrame)->ArgNames({"lang", "scale"})->ArgsProduct({{0, 2, 3}, {1, 2}})->Unit(benchmark::kMillisecond);

// Player names the atlas lacks: `count` characters of the script from
// `next` on, three to a name.
std::string new_names(char32_t& next, int count) {
    std::string text;
    for (int found = 0; found < count; ++next) {
        if (window_font(FontSize::body)->FindGlyphNoFallback(static_cast<ImWchar>(next))) continue;
        if (found++ % 3 == 0) text += " ";
        append_code_point(text, next);
    }
    return text;
}

// Arguments: the language (2 Chinese, 3 Korean), the scale, how many new characters.
void BM_FramesMeetingNewCharacters(benchmark::State& state) {
    const Lang lang = static_cast<Lang>(state.range(0));
    const int count = static_cast<int>(state.range(2));
    Window window(lang, static_cast<float>(state.range(1)));
    window.frame();
    window.frame();
    char32_t next = lang == Lang::ko ? 0xAC00 : 0x4E00;
    for (auto _ : state) {
        state.PauseTiming();
        window.app().tag_text = new_names(next, count);
        state.ResumeTiming();
        window.frame();  // meets them
        window.frame();  // draws them with their glyphs
    }
    counters(state, window);
}
BENCHMARK(BM_FramesMeetingNewCharacters)
    ->ArgNames({"lang", "scale", "new"})
    ->ArgsProduct({{2, 3}, {1, 2}, {50, 500}})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// Arguments: the language switched to from English (2 Chinese, 3 Korean), at scale 2.
void BM_FramesAfterALanguageSwitch(benchmark::State& state) {
    const Lang lang = static_cast<Lang>(state.range(0));
    Window window(Lang::en, 2);
    window.frame();
    window.frame();
    for (auto _ : state) {
        state.PauseTiming();
        window.app().app_settings->lock()->language = Lang::en;
        window.frame();
        window.app().app_settings->lock()->language = lang;
        state.ResumeTiming();
        window.frame();  // the font step finds the font and adds the language's own glyphs
        window.frame();  // and those the first frame met
    }
    counters(state, window);
}
BENCHMARK(BM_FramesAfterALanguageSwitch)->ArgName("lang")->Arg(2)->Arg(3)->Iterations(5)->Unit(benchmark::kMillisecond);

// The two frames that meet 500 new characters when the reserve is full:
// the atlas grows, and the texture is made again at twice the height (the
// time of those frames alone); and `slowest_ms`, the slowest pair of frames
// among those that fill the reserve (the taller texture is made ahead of the
// growth in one of them). Argument: the scale.
void BM_FramesGrowingTheAtlas(benchmark::State& state) {
    double slowest = 0;
    for (auto _ : state) {
        Window window(Lang::ko, static_cast<float>(state.range(0)));
        window.frame();
        const GlyphCache& cache = window.gui().fonts().cache();
        char32_t next = 0xAC00;
        while (cache.growths() == 0 && next < 0xD7A3 - 500) {
            window.app().tag_text = new_names(next, 500);
            const auto start = std::chrono::steady_clock::now();
            window.frame();
            window.frame();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            slowest = std::max(slowest, seconds);
            if (cache.growths() > 0) state.SetIterationTime(seconds);
        }
        state.counters["growths"] = cache.growths();
        counters(state, window);
    }
    state.counters["slowest_ms"] = slowest * 1000;
}
BENCHMARK(BM_FramesGrowingTheAtlas)
    ->ArgName("scale")
    ->Arg(1)
    ->Arg(2)
    ->Iterations(2)
    ->UseManualTime()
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
    Window window(lang, 1, true);
    window.app().history = names_of_both_scripts();
    window.gui().frames_for(window.app(), 0.2);  // every character drawn is in by now
    set_item_notes(nullptr);
    window.gui().set_glyph_noting(noting);
    int changes = 0;
    for (auto _ : state) {
        window.gui().frame(window.app());
        changes += window.gui().last_font_change() != FontChange::none ? 1 : 0;
    }
    state.counters["changes"] = changes;
}
// Arguments: the language (2 Chinese, 3 Korean), whether the widgets note the characters.
BENCHMARK(BM_FrameWithNoNewCharacter)
    ->ArgNames({"lang", "noting"})
    ->ArgsProduct({{2, 3}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarvo

BENCHMARK_MAIN();
