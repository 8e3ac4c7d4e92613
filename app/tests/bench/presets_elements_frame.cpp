// CPU cost of the main panel's presets row and elements list, headless: a
// frame over 3 presets of 23 elements, every element on and cyclic (so every
// timing row is drawn), with the preset combo closed and then open. Then the
// frame in which a drag moves a position, which saves (3 presets of 23
// elements into a temporary store) in every frame it moves, and the hold of
// the AppSettings lock that such a frame's save takes: the overlay servers
// wait for it.
#include <benchmark/benchmark.h>

#include "settings/settings_store.h"
#include "support/gui_input.h"
#include "support/headless_gui.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

struct ListFixture {
    ListFixture() {
        AppSettings settings;
        for (auto& [id, element] : settings.presets[0].elements) {
            element.visible = true;
            element.mode = ElementMode::Cyclic;
        }
        settings.presets[0].name = "Main";
        preset_add_copy(settings.presets, 0, "Preset 2");
        preset_add_copy(settings.presets, 0, "Preset 3");
        settings_save(settings, db);
        app = test::make_gui_app(db);
        gui.frame(app);
    }
    test::TempDir home;
    std::string db = home.file("tarvo.db");
    GuiApp app;
    test::HeadlessGui gui;
};

void BM_PresetsAndElementsFrame(benchmark::State& state) {
    ListFixture fixture;
    if (state.range(0) == 1) fixture.gui.click(fixture.app, "Main", "combo");
    std::size_t items = fixture.gui.notes().size();
    for (auto _ : state) fixture.gui.frame(fixture.app);
    state.counters["items"] = static_cast<double>(items);
    state.SetLabel(state.range(0) == 1 ? "combo open" : "combo closed");
}
BENCHMARK(BM_PresetsAndElementsFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The mouse holds the first element's "x " drag and moves one point back and
// forth, so every frame changes the value and saves.
void BM_DraggingFrameWithSave(benchmark::State& state) {
    ListFixture fixture;
    ItemNote drag = test::notes_of_kind(fixture.gui, "drag").at(0);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2((drag.min.x + drag.max.x) / 2, (drag.min.y + drag.max.y) / 2);
    io.MouseDown[0] = true;
    fixture.gui.frame(fixture.app);
    io.MousePos.x += 10;  // past the drag threshold
    fixture.gui.frame(fixture.app);
    float step = 1;
    for (auto _ : state) {
        io.MousePos.x += step;
        step = -step;
        fixture.gui.frame(fixture.app);
    }
    io.MouseDown[0] = false;
    fixture.gui.frame(fixture.app);
    if (fixture.app.app_settings->lock()->presets[0].elements.at("match_panel").x == 10.0f) {
        state.SkipWithError("the drag moved nothing");
    }
}
BENCHMARK(BM_DraggingFrameWithSave)->Unit(benchmark::kMillisecond);

// What a dragging frame does under the lock: write the edited elements back
// and save the settings.
void BM_DragSaveLockHold(benchmark::State& state) {
    ListFixture fixture;
    ElementMap elements = fixture.app.app_settings->lock()->presets[0].elements;
    float x = 0;
    for (auto _ : state) {
        elements.at("match_panel").x = ++x;
        auto settings = fixture.app.app_settings->lock();
        settings->presets[0].elements = elements;
        settings_save(*settings, fixture.db);
    }
}
BENCHMARK(BM_DragSaveLockHold)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvo

BENCHMARK_MAIN();
