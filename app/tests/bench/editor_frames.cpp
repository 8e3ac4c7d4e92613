// CPU cost of the "Edit" window alone, headless: "chat" with a status line,
// "sounds" with two lists of 50 paths, "result_fx" and "notes" with 200
// lines. Then a frame in which the mouse holds the "background opacity"
// slider and moves it, so that every frame saves (the block's clone and the
// window's merge, with one settings_save into a temporary store).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "gui/editor_window.h"
#include "settings/settings_store.h"
#include "support/headless_gui.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

const char* const kElements[] = {"chat", "sounds", "result_fx", "notes"};

std::string lines(int count, const char* pattern) {
    std::string text;
    for (int i = 0; i < count; ++i) text += fmt::format(fmt::runtime(pattern), i) + "\n";
    return text;
}

struct EditorFixture {
    explicit EditorFixture(const char* id) {
        AppSettings settings;
        settings.chat_youtube_on = true;
        ElementMap& elements = settings.presets[0].elements;
        elements.at("sounds").content = lines(50, "/home/streamer/sounds/win/victory_fanfare_{}.ogg");
        elements.at("sounds").content_alt = lines(50, "/home/streamer/sounds/loss/sad_trombone_{}.ogg");
        elements.at("notes").content = lines(200, "note number {}: follow the channel for more");
        settings_save(settings, db);
        app = test::make_gui_app(db);
        app.first_run = false;
        app.live->lock()->youtube_status = "youtube: reading the chat of a live stream";
        app.editor_element = id;
        gui.frame(app);
        gui.frame(app);
    }
    // One frame with the editor window only.
    void frame() {
        ImGui::NewFrame();
        editor_window_ui(app, context, Lang::en);
        ImGui::Render();
    }
    test::TempDir home;
    std::string db = home.file("tarvo.db");
    GuiApp app;
    test::HeadlessGui gui;
    FrameContext context;
};

void BM_EditorFrame(benchmark::State& state) {
    const char* id = kElements[state.range(0)];
    EditorFixture fixture(id);
    for (auto _ : state) fixture.frame();
    state.SetLabel(id);
}
BENCHMARK(BM_EditorFrame)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_EditorSliderFrameWithSave(benchmark::State& state) {
    EditorFixture fixture("result_fx");
    std::optional<ItemNote> slider = fixture.gui.find("background opacity", "slider");
    if (!slider) {
        state.SkipWithError("no slider");
        return;
    }
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(slider->min.x + 20, (slider->min.y + slider->max.y) / 2);
    io.MouseDown[0] = true;
    fixture.frame();
    float step = 3;
    for (auto _ : state) {
        io.MousePos.x += step;
        step = -step;
        fixture.frame();
    }
    io.MouseDown[0] = false;
    fixture.frame();
    if (fixture.app.app_settings->lock()->presets[0].elements.at("result_fx").bg_opacity == 0.72f) {
        state.SkipWithError("the slider moved nothing");
    }
}
BENCHMARK(BM_EditorSliderFrameWithSave)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvo

BENCHMARK_MAIN();
