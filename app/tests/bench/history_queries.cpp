// The history statistics and one history page over a store of 100,000 games
// with their lineups (TARVO_BENCH_QUICK=1: 10,000). Each statistics query and
// the page open their own connection, as the program does every cycle. Beside
// the page, a whole window frame in which a filter keystroke loads it. The
// filtered page runs beside the same filter as a plain scan of every match
// (the run fails when their rows differ in number), and the store's size is
// printed with and without the table of names that the filter searches.
// Three repetitions of each (quick: one).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "games/civil_time.h"
#include "games/history_queries.h"
#include "games/history_schema.h"
#include "games/history_stats.h"
#include "support/headless_gui.h"
#include "support/store_connections.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTag = "Streamer#1234";
constexpr uint32_t kDayStartHour = 6;

struct BenchStore {
    fs::path folder;
    std::string path;
    int64_t now = 0;
    int games = 0;
};

void seed(const BenchStore& store) {
    auto db = test::history_connection(store.path);
    if (!db) std::abort();
    SQLite::Transaction transaction(*db);
    SQLite::Statement game(*db,
                           "INSERT INTO games (started_at, ended_at, my_tag, my_race, opponent, opponent_race, mode, "
                           "result, realm, match_id, mmr, mmr_gain) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    SQLite::Statement player(*db,
                             "INSERT INTO game_players (game_id, name, race, team, color, is_ai) "
                             "VALUES (?, ?, ?, ?, ?, ?)");
    const char* results[] = {"win", "loss", "win", "loss", "draw", "unknown"};
    const char* realms[] = {"w3champions", "battlenet", "w3champions", "unknown"};
    // One match every 15 minutes, the newest ending just before `now`.
    int64_t start = store.now - int64_t{store.games} * 900;
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8); };
    for (int i = 0; i < store.games; ++i, start += 900) {
        bool team_game = i % 5 == 0;
        std::string tag = i % 10 == 9 ? "Smurf#777" : kTag;  // a second account now and then
        std::string opponent = "Opponent" + std::to_string(next() % 5000) + "#" + std::to_string(1000 + i % 9000);
        uint32_t r = next();
        game.bind(1, start);
        game.bind(2, start + 600 + r % 1200);
        game.bind(3, tag);
        game.bind(4, int64_t{1 + r % 4});
        game.bind(5, opponent);
        game.bind(6, int64_t{(r >> 3) % 6});  // races 0 and 5 too
        game.bind(7, team_game ? "2v2" : "1v1");
        game.bind(8, results[(r >> 6) % 6]);
        game.bind(9, realms[(r >> 9) % 4]);
        game.bind(10, "match-" + std::to_string(i));
        game.bind(11, 1500.0 + (r % 400));
        game.bind(12, static_cast<double>(static_cast<int>(r % 40) - 20));
        game.exec();
        game.reset();
        int64_t id = db->getLastInsertRowid();
        int players = team_game ? 4 : 2;
        for (int p = 0; p < players; ++p) {
            player.bind(1, id);
            player.bind(2, p == 0 ? tag : p == players - 1 ? opponent : "Player" + std::to_string(next() % 20000));
            player.bind(3, int64_t{1 + next() % 4});
            player.bind(4, int64_t{p < players / 2 ? 0 : 1});
            player.bind(5, int64_t{p});
            player.bind(6, 0);
            player.exec();
            player.reset();
        }
    }
    transaction.commit();
}

const BenchStore& bench_store() {
    static const BenchStore store = [] {
        BenchStore s;
        s.folder = fs::temp_directory_path() / ("tarvo-bench-history-" + std::to_string(getpid()));
        fs::remove_all(s.folder);
        fs::create_directories(s.folder);
        s.path = (s.folder / "tarvo.db").string();
        s.now = days_from_civil(2024, 5, 1) * 86400 + 20 * 3600;
        s.games = std::getenv("TARVO_BENCH_QUICK") ? 10000 : 100000;
        seed(s);
        return s;
    }();
    return store;
}

int repetitions() { return std::getenv("TARVO_BENCH_QUICK") ? 1 : 3; }

void label(benchmark::State& state) { state.SetLabel(std::to_string(bench_store().games) + " games"); }

// Each statistic on a connection of its own, as each once opened one.
std::unique_ptr<SQLite::Database> reader(const BenchStore& store) {
    return open_history_to_read(store.path, kBusyTimeout).db;
}

void BM_ResultsSince(benchmark::State& state) {
    const BenchStore& store = bench_store();
    for (auto _ : state) benchmark::DoNotOptimize(results_since(*reader(store), kTag, kDayStartHour, store.now));
    label(state);
}

void BM_RecentResults(benchmark::State& state) {
    const BenchStore& store = bench_store();
    for (auto _ : state) benchmark::DoNotOptimize(recent_results(*reader(store), kTag, 50));
    label(state);
}

void BM_RaceRecord(benchmark::State& state) {
    const BenchStore& store = bench_store();
    for (auto _ : state) benchmark::DoNotOptimize(race_record(*reader(store), kTag));
    label(state);
}

void BM_MmrSeriesSince(benchmark::State& state) {
    const BenchStore& store = bench_store();
    for (auto _ : state) benchmark::DoNotOptimize(mmr_series_since(*reader(store), kTag, kDayStartHour, store.now));
    label(state);
}

// What the game-watch cycle reads four times a second: the four on one connection.
void BM_HistoryStatistics(benchmark::State& state) {
    const BenchStore& store = bench_store();
    for (auto _ : state) {
        benchmark::DoNotOptimize(history_statistics(store.path, kTag, kDayStartHour, store.now, kShortBusyTimeout));
    }
    label(state);
}

// The window's history page: the newest 500 matches and all their lineups.
void BM_HistoryPage(benchmark::State& state) {
    HistoryView view;
    view.db_path = bench_store().path;
    for (auto _ : state) {
        history_page(view);
        if (view.rows.size() != 500 || view.lineups.size() != 500) state.SkipWithError("unexpected page size");
    }
    label(state);
}

constexpr const char* kRareText = "Opponent42#";  // 18 of 100,000 matches

// The newest 500 matches whose own tag, opponent or any lineup name holds
// `text`, by a LIKE test of every match: the baseline of the filtered page
// and the reference of its rows.
std::vector<GameRow> page_by_scanning(const std::string& path, const std::string& text) {
    auto db = test::history_connection(path);
    SQLite::Statement query(*db, "SELECT " + std::string(kGameColumns) +
                                     " FROM games WHERE (my_tag LIKE ?1 OR opponent LIKE ?1 OR EXISTS (SELECT 1 "
                                     "FROM game_players gp WHERE gp.game_id = games.id AND gp.name LIKE ?1)) "
                                     "ORDER BY started_at DESC, id DESC LIMIT 500");
    query.bind(1, "%" + text + "%");
    std::vector<GameRow> page;
    while (query.executeStep()) page.push_back(*game_row_mapper(query));
    return page;
}

// The same page with a player filter, as typed into the window's search box.
// A page whose rows differ from the scan's in number fails the benchmark.
void filtered_page(benchmark::State& state, const std::string& text) {
    HistoryView view;
    view.db_path = bench_store().path;
    view.player_text = text;
    const std::size_t expected = page_by_scanning(view.db_path, text).size();
    for (auto _ : state) {
        history_page(view);
        if (view.rows.size() != expected || view.lineups.size() != expected) {
            state.SkipWithError(("the page has " + std::to_string(view.rows.size()) + " rows, the scan " +
                                 std::to_string(expected)).c_str());
            return;
        }
    }
    state.counters["rows"] = static_cast<double>(view.rows.size());
    label(state);
}

void BM_HistoryPageFiltered(benchmark::State& state) { filtered_page(state, kRareText); }
// A text that nearly every match holds, as the first key typed, and the
// second account's tag, one name in a tenth of the matches.
void BM_HistoryPageFilteredCommon(benchmark::State& state) { filtered_page(state, "o"); }
void BM_HistoryPageFilteredTag(benchmark::State& state) { filtered_page(state, "smurf"); }

// The baseline: the rare filter as a LIKE test of every match, newest first,
// and the same lineup read.
void BM_HistoryPageFilteredScan(benchmark::State& state) {
    const std::string& path = bench_store().path;
    std::size_t rows = 0;
    for (auto _ : state) {
        std::vector<GameRow> page = page_by_scanning(path, kRareText);
        benchmark::DoNotOptimize(history_lineups(path, page, kBusyTimeout));
        rows = page.size();
    }
    state.counters["rows"] = static_cast<double>(rows);
    label(state);
}

// A frame of the window in which a key is typed into the player field: the
// window is drawn, then the page is loaded. The keys alternate between a space
// and Backspace, so the field's trimmed text, and the query, stay the same.
void keystroke_frames(benchmark::State& state, const std::string& player_text) {
    constexpr int kBackspace = 1;
    GuiApp app = test::make_gui_app(bench_store().path);
    app.first_run = false;
    app.history.player_text = player_text;
    app.history_open = true;
    history_page(app.history);
    test::HeadlessGui gui;
    gui.frame(app);
    gui.frame(app);
    if (!gui.click(app, player_text.empty() ? "any part of a battle tag, either side" : player_text, "input")) {
        state.SkipWithError("no player field");
        return;
    }
    set_item_notes(nullptr);
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Backspace] = kBackspace;
    bool typed = false;
    for (auto _ : state) {
        if (typed) io.KeysDown[kBackspace] = true;
        else io.AddInputCharacter(' ');
        gui.frame(app);
        io.KeysDown[kBackspace] = false;
        typed = !typed;
        if (app.history.filter.text != app.history.player_text) state.SkipWithError("the key loaded no page");
    }
    label(state);
}

void BM_HistoryKeystrokeFrame(benchmark::State& state) { keystroke_frames(state, ""); }
void BM_HistoryKeystrokeFrameFiltered(benchmark::State& state) { keystroke_frames(state, "Opponent42#"); }

BENCHMARK(BM_ResultsSince)->Unit(benchmark::kMillisecond)->Repetitions(repetitions());
BENCHMARK(BM_RecentResults)->Unit(benchmark::kMillisecond)->Repetitions(repetitions());
BENCHMARK(BM_RaceRecord)->Unit(benchmark::kMillisecond)->Repetitions(repetitions());
BENCHMARK(BM_MmrSeriesSince)->Unit(benchmark::kMillisecond)->Repetitions(repetitions());
BENCHMARK(BM_HistoryStatistics)->Unit(benchmark::kMillisecond)->Repetitions(repetitions());
BENCHMARK(BM_HistoryPage)->Unit(benchmark::kMillisecond)->Repetitions(repetitions());
BENCHMARK(BM_HistoryPageFiltered)->Unit(benchmark::kMillisecond)->Repetitions(repetitions());
BENCHMARK(BM_HistoryPageFilteredScan)->Unit(benchmark::kMillisecond)->Repetitions(repetitions());
BENCHMARK(BM_HistoryPageFilteredCommon)->Unit(benchmark::kMillisecond)->Repetitions(repetitions());
BENCHMARK(BM_HistoryPageFilteredTag)->Unit(benchmark::kMillisecond)->Repetitions(repetitions());
BENCHMARK(BM_HistoryKeystrokeFrame)->Unit(benchmark::kMillisecond)->Repetitions(repetitions());
BENCHMARK(BM_HistoryKeystrokeFrameFiltered)->Unit(benchmark::kMillisecond)->Repetitions(repetitions());

}  // namespace
}  // namespace tarvo

namespace tarvo {
namespace {

// The store compacted as it is, and compacted once more without the names
// table, its triggers and the opponent index: the file as it was before them.
void print_store_sizes() {
    const BenchStore& store = bench_store();
    fs::path with_names = store.folder / "with_names.db";
    fs::path without_names = store.folder / "without_names.db";
    {
        SQLite::Database db(store.path, SQLite::OPEN_READWRITE);
        for (const fs::path& copy : {with_names, without_names}) {
            SQLite::Statement vacuum(db, "VACUUM INTO ?1");
            vacuum.bind(1, copy.string());
            vacuum.exec();
        }
    }
    {
        SQLite::Database db(without_names.string(), SQLite::OPEN_READWRITE);
        SQLite::Statement parts(db, "SELECT type, name FROM sqlite_master WHERE name = 'history_names' OR "
                                    "name = 'games_opponent' OR (type = 'trigger' AND name LIKE 'history_names_%')");
        std::vector<std::string> drops;
        while (parts.executeStep())
            drops.push_back("DROP " + parts.getColumn(0).getString() + " " + parts.getColumn(1).getString());
        for (const std::string& drop : drops) db.exec(drop);
        db.exec("VACUUM");
    }
    double before = static_cast<double>(fs::file_size(without_names));
    double after = static_cast<double>(fs::file_size(with_names));
    std::printf("store of %d games: %.1f MB without the names table and opponent index, %.1f MB with them "
                "(%.3f times)\n",
                store.games, before / 1e6, after / 1e6, after / before);
}

}  // namespace
}  // namespace tarvo

namespace tarvo {
namespace {

// The console's report, remembering whether a benchmark ended in an error (a
// page of the wrong size), so that the run fails.
class ErrorCountingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) errors_ += run.error_occurred ? 1 : 0;
        ConsoleReporter::ReportRuns(runs);
    }
    int errors() const { return errors_; }

private:
    int errors_ = 0;
};

}  // namespace
}  // namespace tarvo

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    tarvo::ErrorCountingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    double load[3] = {0, 0, 0};
    if (::getloadavg(load, 3) == 3) std::printf("load average %.1f %.1f %.1f\n", load[0], load[1], load[2]);
    tarvo::print_store_sizes();
    benchmark::Shutdown();
    std::filesystem::remove_all(tarvo::bench_store().folder);
    if (reporter.errors() > 0) {
        std::fprintf(stderr, "%d benchmark(s) failed\n", reporter.errors());
        return 1;
    }
    return 0;
}
