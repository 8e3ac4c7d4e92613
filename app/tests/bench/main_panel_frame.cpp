// CPU cost of one frame of the main panel, headless, over a realistic state:
// the 4v4 of the overlay server benchmark (observer slots, armies, ratings),
// three presets of all elements, a banner, three links and an opened
// changelog of 20 entries. Beside the frame, how long the frame holds the
// LiveState lock for the live match block: every overlay request and both
// quarter-second threads wait for it.
#include <benchmark/benchmark.h>

#include "gui/live_match_ui.h"
#include "support/four_v_four.h"
#include "support/headless_gui.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

MetaFeed busy_feed() {
    MetaFeed feed;
    feed.info = Info{"Season 3 starts on Friday — update before you queue",
                     {{"Website", "https://tarvo.example/"}, {"Discord", "https://discord.example/tarvo"},
                      {"Changelog", "https://tarvo.example/changes"}}};
    Changelog changelog{"0.4.0", {}};
    for (int v = 0; v < 20; ++v) {
        changelog.entries.push_back({"0.3." + std::to_string(20 - v), "2025-01-" + std::to_string(10 + v),
                                     {"Overlay panels keep their place", "Faster history", "Fixes for observers"}});
    }
    feed.changelog = changelog;
    return feed;
}

struct PanelFixture {
    PanelFixture() {
        OverlayHandlerState state = test::four_v_four_state(0);
        app = test::make_gui_app(home.file("tarvo.db"));
        app.first_run = false;
        app.live = state.live;
        app.app_settings = state.settings;
        app.app_settings->lock()->language = Lang::en;
        app.tag_text = "Player1#1234";
        app.live->lock()->update_feed = busy_feed();
        gui.frame(app);
        gui.click(app, "Changelog", "header");
    }
    test::TempDir home;
    GuiApp app;
    test::HeadlessGui gui;
};

void BM_MainPanelFrame4v4(benchmark::State& state) {
    PanelFixture fixture;
    std::size_t items = fixture.gui.notes().size();
    for (auto _ : state) fixture.gui.frame(fixture.app);
    state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_MainPanelFrame4v4)->Unit(benchmark::kMicrosecond);

// What the frame does while it holds the LiveState lock: the live match
// block's rows, win chance and texts.
void BM_LiveStateHold(benchmark::State& state) {
    PanelFixture fixture;
    for (auto _ : state) {
        auto live = fixture.app.live->lock();
        benchmark::DoNotOptimize(live_block_of(*live));
    }
}
BENCHMARK(BM_LiveStateHold)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarvo

BENCHMARK_MAIN();
