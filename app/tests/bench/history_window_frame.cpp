// CPU cost of one frame with the match history window open, headless, over a
// full page: 500 rows whose lineups have eight players (4v4), every result
// and realm. Beside it the same frame with the window closed, so the
// difference is the window's own cost. The rows are put into the window record
// directly: no store is read while the frames run, as in the program between
// filter changes. Drawn without item notes, as the program draws.
#include <benchmark/benchmark.h>

#include <string>

#include "support/headless_gui.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

constexpr int kRows = 500;

HistoryView full_page() {
    HistoryView view;
    const char* results[] = {"win", "loss", "draw", "unknown"};
    const char* realms[] = {"w3champions", "battlenet", "unknown"};
    int64_t start = 1714579200;
    for (int i = 0; i < kRows; ++i) {
        GameRow row;
        row.id = kRows - i;
        row.started_at = start - int64_t{i} * 1800;
        if (i > 0) row.ended_at = row.started_at + 600 + (i * 37) % 1500;
        row.my_tag = "Streamer#1234";
        row.opponent = "Opponent" + std::to_string(i) + "#" + std::to_string(1000 + i);
        row.mode = "4v4";
        if (i % 5 != 4) row.result = results[i % 4];
        if (i % 4 != 3) row.realm = realms[i % 3];
        std::vector<GamePlayerRow>& lineup = view.lineups[row.id];
        for (uint32_t p = 0; p < 8; ++p) {
            GamePlayerRow player;
            player.name = p == 2 ? "Streamer#1234" : p == 6 ? "" : "Player" + std::to_string(i * 8 + p) + "#42";
            player.team = p % 2;
            player.color = p;
            lineup.push_back(std::move(player));
        }
        view.rows.push_back(std::move(row));
    }
    return view;
}

struct WindowFixture {
    explicit WindowFixture(bool open) {
        app = test::make_gui_app(home.file("tarvo.db"));
        app.first_run = false;
        app.history = full_page();
        app.history_open = open;
        gui.frame(app);
        gui.frame(app);
        drawn_items = gui.notes().size();
        set_item_notes(nullptr);
    }
    test::TempDir home;
    GuiApp app;
    test::HeadlessGui gui;
    std::size_t drawn_items = 0;
};

void BM_HistoryWindowFrame500x8(benchmark::State& state) {
    WindowFixture fixture(true);
    for (auto _ : state) fixture.gui.frame(fixture.app);
    state.counters["items"] = static_cast<double>(fixture.drawn_items);
}
BENCHMARK(BM_HistoryWindowFrame500x8)->Unit(benchmark::kMicrosecond);

void BM_MainPanelFrameHistoryClosed(benchmark::State& state) {
    WindowFixture fixture(false);
    for (auto _ : state) fixture.gui.frame(fixture.app);
    state.counters["items"] = static_cast<double>(fixture.drawn_items);
}
BENCHMARK(BM_MainPanelFrameHistoryClosed)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarvo

BENCHMARK_MAIN();
