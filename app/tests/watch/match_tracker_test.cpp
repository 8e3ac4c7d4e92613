// The game-watch cycle over a scripted game, a temporary store and a
// temporary replay folder, on clocks that move only with the cycle's pause.
#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../games/history_fixture.h"
#include "../games/replay_fixture.h"
#include "games/history_queries.h"
#include "games/history_schema.h"
#include "mem/watch/game_watch.h"
#include "support/faulty_disk.h"
#include "support/manual_wait_clock.h"
#include "support/store_hold.h"
#include "tracker_clocks_fixture.h"
#include "support/store_connections.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using test::kTrackerStartSeconds;

// The replay lookup of these tests: whatever the test put here, counted.
ReplayFolders g_folders;
int g_lookups = 0;
ReplayFolders counted_lookup() {
    ++g_lookups;
    return g_folders;
}

// A game whose every poll answers what the test last put in `snapshot`.
class ScriptedGame final : public GameSource {
public:
    GameSnapshot poll() override {
        ++polls;
        return snapshot;
    }
    std::string status() override { return status_line; }
    std::optional<std::string> find_observer_tag() override {
        ++observer_searches;
        return observer;
    }

    GameSnapshot snapshot;
    std::string status_line = "game running, no match in progress";
    std::optional<std::string> observer;
    int polls = 0;
    int observer_searches = 0;
};

MemPlayer player(std::string name, std::uint32_t team, std::uint32_t race = 2) {
    MemPlayer p;
    p.name = std::move(name);
    p.race = race;
    p.team = team;
    p.color = team;
    p.slot_state = 1;
    return p;
}

class TrackerTest : public ::testing::Test {
protected:
    TrackerTest() {
        g_folders = ReplayFolders{{replays_}, true};
        g_lookups = 0;
        test::write_replay(replays_ / "old.w3g", kTrackerStartSeconds - 3600);  // older than every match here
        live->lock()->battle_tag = "Me#1";
    }

    void cycles(int n) {
        for (int i = 0; i < n; ++i) tracker.run_cycle();
    }
    // The players of a running match, polled from the next cycle on.
    void show(std::vector<MemPlayer> players, std::optional<std::string> launcher = std::nullopt) {
        game.snapshot = GameSnapshot{};
        game.snapshot.in_game = players.size() >= 2;
        game.snapshot.players = std::move(players);
        game.snapshot.launcher = std::move(launcher);
    }
    void vanish() { game.snapshot = GameSnapshot{}; }
    // Plays a match that starts at a whole second s: four cycles with the
    // players, then thirteen without, the last of which (at s + 4, after the
    // 3 s grace) finishes it.
    void play(std::vector<MemPlayer> players) {
        show(std::move(players));
        cycles(4);
        vanish();
        cycles(13);
    }

    std::vector<GameRow> rows() { return history_query(folder_.db(), {}, 100, kBusyTimeout); }
    std::optional<int64_t> published() {
        auto state = live->lock();
        if (!state->last_game) return std::nullopt;
        return state->last_game->game.id;
    }
    std::string discard_line(int64_t id) {
        return "games: row " + std::to_string(id) + " was a replay being watched, not a match - discarded\n";
    }

    test::TempFolder folder_;
    std::filesystem::path replays_ = folder_.path() / "Documents" / "Warcraft III" / "BattleNet" / "1" / "Replays";
    SharedLiveState live = make_shared_guarded<LiveState>();
    Shared<AppSettings> settings = make_shared_guarded<AppSettings>();
    test::ManualWaitClock wait;
    test::SteppedTrackerClocks clocks{wait};
    ScriptedGame game;
    std::ostringstream out;
    MatchTracker tracker{game, TrackerContext{folder_.db(), live, settings, clocks, wait, counted_lookup, out}};
    std::vector<MemPlayer> duel = {player("Me#1", 0, 1), player("Foe#2", 1, 2)};
};

TEST_F(TrackerTest, PlayedMatchIsRecordedFinishedAfterTheGraceAndPublishedWithItsLineup) {
    g_folders.folders.clear();  // no replay folder: nothing can tell it was watched
    show(duel);
    cycles(4);
    {
        auto state = live->lock();
        EXPECT_EQ(state->game_snapshot, game.snapshot);
        EXPECT_EQ(state->reader_status, "game running, no match in progress");
    }
    ASSERT_EQ(rows().size(), 1u);
    const int64_t id = rows()[0].id;
    EXPECT_EQ(rows()[0].started_at, kTrackerStartSeconds);
    EXPECT_EQ(rows()[0].mode, "1v1");
    EXPECT_EQ(rows()[0].ended_at, std::nullopt);

    // The players vanish; 3 s on the history clock later the match ends.
    vanish();
    cycles(12);
    EXPECT_EQ(rows()[0].ended_at, std::nullopt);
    EXPECT_EQ(published(), std::nullopt);
    cycles(1);
    GameRow row = rows()[0];
    EXPECT_EQ(row.ended_at, kTrackerStartSeconds + 4);
    EXPECT_EQ(row.result, "loss");  // left without a decided result
    EXPECT_EQ(row.realm, "unknown");
    EXPECT_EQ(history_lineups(folder_.db(), {row}, kBusyTimeout)[id].size(), 2u);
    {
        auto state = live->lock();
        ASSERT_TRUE(state->last_game);
        EXPECT_EQ(state->last_game->game.id, id);
        EXPECT_EQ(state->last_game->lineup, duel);  // the last lineup polled, not the empty poll
        EXPECT_EQ(state->last_game->mmr, std::nullopt);
        EXPECT_EQ(state->game_snapshot, GameSnapshot{});
    }
    EXPECT_EQ(out.str(), "");
}

TEST_F(TrackerTest, W3ChampionsMatchIsPublishedWithoutLookingAtReplays) {
    show(duel, "W3Champions.exe");
    cycles(4);
    vanish();
    cycles(13);  // the realm is kept from the polls with players
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].realm, "w3champions");
    EXPECT_EQ(rows()[0].result, "unknown");  // the ladder fills it in later
    EXPECT_EQ(published(), rows()[0].id);
    EXPECT_EQ(g_lookups, 0);
}

TEST_F(TrackerTest, WatchedReplayIsDiscardedAndTheLastGameKeepsThePreviousMatch) {
    // A played match: the game saves its replay while the players leave.
    show(duel);
    cycles(4);
    vanish();
    cycles(4);
    test::write_replay(replays_ / "played.w3g", kTrackerStartSeconds + 2);
    cycles(9);
    ASSERT_EQ(rows().size(), 1u);
    const int64_t played = rows()[0].id;
    ASSERT_EQ(published(), played);
    cycles(3);

    // A replay being watched, from 5 s to 9 s: no newer replay file appears.
    play({player("Me#1", 0), player("Other#3", 1)});
    ASSERT_EQ(rows().size(), 2u);
    const int64_t watched = rows()[0].id;
    EXPECT_TRUE(rows()[0].ended_at);
    cycles(23);  // 5.75 s of waiting
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_EQ(out.str(), "");
    cycles(1);
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].id, played);
    EXPECT_TRUE(history_lineups(folder_.db(), {GameRow{.id = watched}}, kBusyTimeout)[watched].empty());
    EXPECT_EQ(published(), played);
    EXPECT_EQ(out.str(), discard_line(watched));
}

TEST_F(TrackerTest, TwoMatchesFinishingWhileAVerdictWaitsAreBothDecided) {
    play(duel);  // ends at 4 s and waits
    const int64_t first = rows()[0].id;
    cycles(3);
    play({player("Me#1", 0), player("Other#3", 1)});  // ends at 9 s, the first still waiting
    ASSERT_EQ(rows().size(), 2u);
    const int64_t second = rows()[0].id;

    // Six seconds after its end the first is discarded; the second still waits.
    cycles(3);
    EXPECT_EQ(out.str(), "");
    cycles(1);
    EXPECT_EQ(out.str(), discard_line(first));
    EXPECT_EQ(rows().size(), 1u);

    // Then the second match's replay is saved: it was played.
    test::write_replay(replays_ / "second.w3g", kTrackerStartSeconds + 60);
    cycles(1);
    EXPECT_EQ(published(), second);
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].id, second);
    cycles(40);
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_EQ(out.str(), discard_line(first));
}

TEST_F(TrackerTest, MatchEndingAsTheNextOpensIsJudgedByItsOwnStart) {
    show(duel);
    cycles(8);  // two seconds
    test::write_replay(replays_ / "first.w3g", kTrackerStartSeconds + 1);
    // The lineup changes at once: one step finishes the first and opens the next.
    show({player("Me#1", 0), player("Other#3", 1)});
    cycles(1);
    ASSERT_EQ(rows().size(), 2u);
    // The replay is newer than the first match's start, not the second's.
    EXPECT_EQ(published(), rows()[1].id);
}

// The disk is full when a match ends and while the next one is played: both
// rows get their true ends once space is back, without a restart, within one
// retry period, and the newest is published as the last game.
TEST_F(TrackerTest, MatchesThatEndWhileTheDiskIsFullLandOnceItHasSpaceAndArePublished) {
    g_folders.folders.clear();  // no replay folder: every match counts as played
    test::FaultyDisk disk(folder_.path().string());
    testing::internal::CaptureStderr();
    show(duel);
    cycles(4);
    ASSERT_EQ(rows().size(), 1u);
    const int64_t first = rows()[0].id;

    disk.set_full(true);
    vanish();
    cycles(13);  // ends at 4 s
    play({player("Me#1", 0), player("Other#3", 1)});  // from 4.25 s, ends at 8.25 s
    cycles(20);
    EXPECT_EQ(published(), std::nullopt);
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].ended_at, std::nullopt);

    disk.set_full(false);
    cycles(12);
    testing::internal::GetCapturedStderr();
    std::vector<GameRow> stored = rows();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].id, first);
    EXPECT_EQ(stored[1].ended_at, kTrackerStartSeconds + 4);
    EXPECT_EQ(stored[1].result, "loss");
    EXPECT_EQ(stored[0].opponent, "Other#3");
    EXPECT_EQ(stored[0].started_at, kTrackerStartSeconds + 4);
    EXPECT_EQ(stored[0].ended_at, kTrackerStartSeconds + 8);
    EXPECT_EQ(published(), stored[0].id);
    EXPECT_EQ(live->lock()->last_game->lineup, (std::vector<MemPlayer>{player("Me#1", 0), player("Other#3", 1)}));
    EXPECT_TRUE(tracker.recorder.unwritten.empty());
    EXPECT_TRUE(tracker.ended_unwritten.empty());
}

// Another program holds the store so that even reads fail, for half a minute,
// while a match ends: every cycle still polls the game and publishes the poll
// at once, the statistics keep what they read last, and no cycle waits on the
// store much past its short timeout. Once the hold ends, the kept end lands
// with its true result within a retry period and is published.
TEST_F(TrackerTest, AStoreHeldSoThatReadsFailNeverStallsTheCycle) {
    g_folders.folders.clear();  // no replay folder: every match counts as played
    test::seed_game(*test::history_connection(folder_.db()),
                    {.started_at = kTrackerStartSeconds - 600, .ended_at = kTrackerStartSeconds - 300, .result = "win"});
    settings->lock()->day_start_hour = 0;
    show(duel);
    cycles(4);
    ASSERT_EQ(rows().size(), 2u);
    const int64_t id = rows()[0].id;
    const DailyCounts before = live->lock()->daily;
    ASSERT_EQ(before.wins, 1u);

    auto hold = std::make_unique<test::StoreHold>(folder_.db(), test::StoreHold::Kind::blocks_reads);
    testing::internal::CaptureStderr();
    std::vector<MemPlayer> opponent_left = duel;
    opponent_left[1].slot_state = 2;
    show(opponent_left);
    cycles(1);
    vanish();
    std::chrono::steady_clock::duration longest{};
    for (int cycle = 0; cycle < 120; ++cycle) {  // 30 s on the cycle's clock
        const auto started = std::chrono::steady_clock::now();
        tracker.run_cycle();
        longest = std::max(longest, std::chrono::steady_clock::now() - started);
        EXPECT_TRUE(live->lock()->game_snapshot.players.empty()) << "the poll is published in its own cycle";
    }
    EXPECT_LT(longest, 1s) << "a cycle waited on the store";
    EXPECT_EQ(live->lock()->daily, before);
    EXPECT_EQ(published(), std::nullopt);
    ASSERT_EQ(tracker.recorder.unwritten.size(), 1u);

    hold.reset();
    cycles(13);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "games: the match history cannot be written: database is locked (matches are kept in memory and "
              "written as soon as it can be)\n"
              "games: the match history is written again; the matches kept meanwhile are stored\n");
    std::optional<GameRow> row = game_by_id(folder_.db(), id, kBusyTimeout);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->result, "win");
    EXPECT_EQ(published(), id);
    EXPECT_EQ(live->lock()->daily.wins, 2u);
}

// The window has closed while a match's end is kept: the thread gives it one
// last try, names what is still kept, answers and returns.
TEST_F(TrackerTest, AtTheProgramsEndTheThreadTriesTheKeptWritesOnceAndAnswers) {
    show(duel);
    cycles(4);
    auto hold = std::make_unique<test::StoreHold>(folder_.db(), test::StoreHold::Kind::blocks_reads);
    testing::internal::CaptureStderr();
    vanish();
    cycles(13);
    ASSERT_EQ(tracker.recorder.unwritten.size(), 1u);

    ProgramEnd end;
    end.ask(std::chrono::steady_clock::now() + 200ms);
    run_game_watch(tracker, end);
    EXPECT_TRUE(end.wait_for_answer_until(std::chrono::steady_clock::now()));
    std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines.substr(lines.find('\n') + 1),
              "games: 1 match kept in memory could not be written at close (database is locked) and is not "
              "recorded, against: Foe#2\n");
}

// A replay watched while another program holds the store: its end is kept,
// and by the time the hold ends its six seconds have long passed. It is never
// stored as played: its row goes at once, as it would have gone had the end
// been written when the replay ended.
TEST_F(TrackerTest, AKeptEndOfAWatchedReplayIsDecidedFromItsEndNotFromItsWrite) {
    show(duel);
    cycles(4);
    ASSERT_EQ(rows().size(), 1u);
    const int64_t id = rows()[0].id;
    auto hold = std::make_unique<test::StoreHold>(folder_.db(), test::StoreHold::Kind::blocks_reads);
    testing::internal::CaptureStderr();
    vanish();
    cycles(13 + 40);  // the end, then ten seconds held
    EXPECT_EQ(out.str(), "");

    hold.reset();
    cycles(13);  // within the retry period
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(out.str(), discard_line(id));
    EXPECT_EQ(published(), std::nullopt);
    EXPECT_TRUE(tracker.recorder.unwritten.empty());
}

// The window closes while the end of a match is kept for a held store, and
// the hold ends soon after. At close the kept end meets the verdict the
// cycles would have reached by then: a watched replay (no newer replay, six
// seconds gone since its end) is not stored as played, its row deleted or
// never written; a played match, or one still within its six seconds, is
// written with its result.
TEST_F(TrackerTest, AtTheEndAKeptEndMeetsTheReplayVerdict) {
    const struct Case {
        const char* what;
        bool newer_replay;        // the game saved a replay of the match
        int cycles_after_end;     // between the end and the close
        bool held_from_start;     // held before the match began: its row was never written
        std::vector<std::string> results;  // of the rows afterwards
        const char* said;         // on standard output at close, after "games: "
    } cases[] = {
        {"a watched replay that ended 10 s before", false, 40, false, {}, "row 1 was a replay being watched, not a "
                                                                           "match - discarded\n"},
        {"a played match", true, 40, false, {"win"}, ""},
        {"a replay that ended 2 s before", false, 8, false, {"win"}, ""},
        {"a watched replay whose row was never written", false, 40, true, {}, "was a replay being watched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder store;
        std::ostringstream said;
        MatchTracker run{game, TrackerContext{store.db(), live, settings, clocks, wait, counted_lookup, said}};
        std::optional<test::StoreHold> hold;
        testing::internal::CaptureStderr();
        if (c.held_from_start) hold.emplace(store.db(), test::StoreHold::Kind::blocks_reads);
        show(duel);
        for (int i = 0; i < 4; ++i) run.run_cycle();
        if (!hold) hold.emplace(store.db(), test::StoreHold::Kind::blocks_reads);
        std::vector<MemPlayer> opponent_left = duel;
        opponent_left[1].slot_state = 2;
        show(opponent_left);
        run.run_cycle();
        vanish();
        for (int i = 0; i < 13; ++i) run.run_cycle();  // the end, kept
        ASSERT_EQ(run.recorder.unwritten.size(), 1u);
        if (c.newer_replay) test::write_replay(replays_ / "played.w3g", kTrackerStartSeconds + 100000);
        for (int i = 0; i < c.cycles_after_end; ++i) run.run_cycle();

        std::thread release([&] {
            std::this_thread::sleep_for(300ms);
            hold.reset();
        });
        run.close(std::chrono::steady_clock::now() + 3s);
        release.join();
        testing::internal::GetCapturedStderr();
        std::vector<std::string> results;
        for (const GameRow& row : history_query(store.db(), {}, 10, kBusyTimeout)) results.push_back(*row.result);
        EXPECT_EQ(results, c.results);
        if (std::string(c.said).empty()) EXPECT_EQ(said.str(), "");
        else EXPECT_NE(said.str().find(c.said), std::string::npos) << said.str();
        EXPECT_TRUE(run.recorder.unwritten.empty());
        std::filesystem::remove(replays_ / "played.w3g");
    }
}

TEST_F(TrackerTest, ObserverTagIsSearchedOnlyWhenTheTagIsNotAPlayer) {
    game.observer = "Watcher#7";
    struct Case {
        const char* what;
        std::string tag;
        std::vector<MemPlayer> lineup;
        std::optional<std::string> expected;
        int searches;  // over three cycles
    };
    const std::vector<Case> cases = {
        {"tag in the lineup, other case", "ME#1", duel, std::nullopt, 0},
        {"empty tag", "", duel, "Watcher#7", 3},
        {"tag not in the lineup", "Someone#5", duel, "Watcher#7", 3},
        {"no lineup", "Me#1", {}, "Watcher#7", 3},
    };
    for (const Case& c : cases) {
        live->lock()->battle_tag = c.tag;
        live->lock()->observer_tag = "stale";
        show(c.lineup);
        game.observer_searches = 0;
        cycles(3);
        EXPECT_EQ(game.observer_searches, c.searches) << c.what;
        EXPECT_EQ(live->lock()->observer_tag, c.expected) << c.what;
    }
}

TEST_F(TrackerTest, PlayerStatsAreEmptiedOnlyWhenTheRosterNamesChange) {
    struct Step {
        const char* what;
        std::vector<MemPlayer> lineup;
        bool kept;
    };
    const std::vector<Step> steps = {
        {"first roster", duel, false},
        {"same names, same order", duel, true},
        {"same names, other order", {duel[1], duel[0]}, false},
        {"a changed name", {duel[1], player("Me#2", 0)}, false},
        {"a changed race only", {player("Foe#2", 1, 4), player("Me#2", 0, 3)}, true},
        {"the lineup vanishes", {}, false},
        {"still none", {}, true},
    };
    for (const Step& step : steps) {
        live->lock()->player_stats["Foe#2"] = GameModeStats{};
        show(step.lineup);
        cycles(1);
        EXPECT_EQ(live->lock()->player_stats.size(), step.kept ? 1u : 0u) << step.what;
    }
}

TEST_F(TrackerTest, StatisticsAreStoredEveryCycleEvenWithoutPlayers) {
    {
        auto db = test::history_connection(folder_.db());
        test::seed_game(*db, {.started_at = kTrackerStartSeconds - 3600, .ended_at = kTrackerStartSeconds - 3000,
                              .result = "win", .mmr = 1510});
    }
    settings->lock()->day_start_hour = 0;
    cycles(1);
    EXPECT_EQ(rows().size(), 1u);  // nothing recorded
    EXPECT_TRUE(tracker.last_lineup.empty());
    {
        auto state = live->lock();
        EXPECT_EQ(state->daily.wins, 1u);
        EXPECT_EQ(state->streak.count, 1u);
        EXPECT_EQ(state->mmr_series, std::vector<double>{1510});
        EXPECT_EQ(state->race_record.size(), 1u);
    }

    // The window changes the tag: the next cycle's statistics follow it.
    live->lock()->battle_tag = "Nobody#9";
    cycles(1);
    auto state = live->lock();
    EXPECT_EQ(state->daily, DailyCounts{});
    EXPECT_TRUE(state->mmr_series.empty());
}

TEST_F(TrackerTest, ThreadWorkStartsThenCyclesWithAQuarterSecondPause) {
    {
        auto db = test::history_connection(folder_.db());
        test::seed_game(*db, {.started_at = 100});
        test::seed_game(*db, {.started_at = 200});
    }
    test::ManualWaitClock limited(3);  // the fourth pause ends the run
    MatchTracker run{game, TrackerContext{folder_.db(), live, settings, clocks, limited, counted_lookup, out}};
    ProgramEnd end;
    EXPECT_THROW(run_game_watch(run, end), test::StopWaiting);
    EXPECT_EQ(out.str(), replay_folder_note(g_folders) + "\ngames: closed 2 match(es) left open by a previous run\n");
    EXPECT_EQ(limited.sleeps(), std::vector<std::chrono::milliseconds>(3, 250ms));
    EXPECT_EQ(game.polls, 4);
}

TEST_F(TrackerTest, PoisonedSettingsEndTheCycleAfterTheGameWasPublished) {
    try {
        auto held = settings->lock();
        throw std::runtime_error("a holder fails");
    } catch (const std::runtime_error&) {
    }
    show(duel);
    EXPECT_THROW(tracker.run_cycle(), PoisonedLock);
    EXPECT_EQ(live->lock()->game_snapshot, game.snapshot);
    EXPECT_EQ(wait.sleeps().size(), 0u);
}

}  // namespace
}  // namespace tarvo
