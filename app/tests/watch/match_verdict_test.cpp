/*
 * Tests the steps that decide what happens to a finished match, calling them directly against a
 * temporary store, a scripted replay folder and a manual clock. Each test seeds rows, then calls
 * decide_finished_match or check_waiting_verdicts with a VerdictQueue and a StoreGate on that
 * clock, and reads the outcome through published(), stored() and queue.waiting. Each case here
 * publishes at once when the folders cannot tell or a replay newer than the start exists;
 * otherwise the match waits until such a replay appears or six seconds pass, when its row is
 * deleted and a line is written to out.
 */
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../games/history_fixture.h"
#include "../games/replay_fixture.h"
#include "games/history_queries.h"
#include "games/history_schema.h"
#include "mem/watch/match_tracker.h"
#include "support/manual_wait_clock.h"
#include "support/store_connections.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;

// The replay lookup of these tests: whatever the test put here.
ReplayFolders g_folders;
// Reads g_folders at call time, so a test can change the folders between calls, as the case loops
// do.
ReplayFolders scripted_lookup() { return g_folders; }

// A slot_state of 2 is what roster_from_players marks as left, as the roster test shows.
MemPlayer lineup_player(std::string name, std::uint32_t team, std::uint32_t slot_state = 1) {
    MemPlayer p;
    p.name = std::move(name);
    p.race = 2;
    p.team = team;
    p.color = team;
    p.slot_state = slot_state;
    return p;
}

class VerdictTest : public ::testing::Test {
protected:
    // Autosave is on with one replay folder holding a replay from 1,600,000,000 s, older than
    // start, so that file alone never counts as newer.
    VerdictTest() {
        g_folders = ReplayFolders{{replays_}, true};
        test::write_replay(replays_ / "old.w3g", 1'600'000'000);  // older than every match here
    }

    // Inserts an ended game (100 to 200) with Me#1 as a player and returns its id; the realm stays
    // empty unless one is given.
    int64_t seed(std::optional<std::string> realm = std::nullopt) {
        auto db = test::history_connection(folder_.db());
        int64_t id = test::seed_game(*db, {.started_at = 100, .ended_at = 200, .realm = realm});
        test::seed_player(*db, id, "Me#1", 1, 0, 0);
        return id;
    }
    bool stored(int64_t id) { return game_by_id(folder_.db(), id, kBusyTimeout).has_value(); }
    // Reads the id of the last game published into the live state, or nothing if none was.
    std::optional<int64_t> published() {
        auto state = live->lock();
        if (!state->last_game) return std::nullopt;
        return state->last_game->game.id;
    }

    test::TempFolder folder_;
    std::filesystem::path replays_ = folder_.path() / "Documents" / "Warcraft III" / "BattleNet" / "1" / "Replays";
    SharedLiveState live = make_shared_guarded<LiveState>();
    test::ManualWaitClock clock;
    StoreGate gate{clock};
    VerdictQueue queue;
    std::ostringstream out;
    std::vector<MemPlayer> lineup = {lineup_player("Me#1", 0), lineup_player("Foe#2", 1)};
    // Every match here starts at 1,700,000,000 s in file time; replay times are compared against
    // it.
    const int64_t start = test::file_time(1'700'000'000);
};

TEST_F(VerdictTest, RosterCopiesThePlayersAndMarksLeftSlots) {
    std::vector<RosterPlayer> roster = roster_from_players({lineup_player("A", 0), lineup_player("B", 1, 2)});
    ASSERT_EQ(roster.size(), 2u);
    EXPECT_EQ(roster[0].name, "A");
    EXPECT_EQ(roster[0].race, 2u);
    EXPECT_FALSE(roster[0].left);
    EXPECT_EQ(roster[1].team, 1u);
    EXPECT_TRUE(roster[1].left);
}

TEST_F(VerdictTest, W3ChampionsRowIsPublishedWithoutLookingAtReplays) {
    int64_t id = seed("w3champions");
    // The unary plus turns the captureless lambda into a plain function pointer; its failure
    // proves a w3champions row is decided without calling the lookup.
    decide_finished_match(queue, folder_.db(), live, id, start, clock.now(), lineup, +[]() -> ReplayFolders {
        ADD_FAILURE() << "replay folders looked at";
        return {};
    }, gate);
    EXPECT_EQ(published(), id);
    EXPECT_EQ(live->lock()->last_game->lineup, lineup);
    EXPECT_TRUE(queue.waiting.empty());
}

TEST_F(VerdictTest, PlayedWhenTheFoldersCannotTellOrANewerReplayWasSaved) {
    struct Case {
        const char* what;
        bool autosave;
        bool folders;
        std::optional<int64_t> replay_seconds;
    };
    // Only the last case has a replay after the start, by one second; the other three are cases
    // where the folders cannot tell.
    const std::vector<Case> cases = {
        {"autosave off", false, true, 1'600'000'000},
        {"no replay folder", true, false, std::nullopt},
        {"no replay file", true, true, std::nullopt},
        {"newer replay", true, true, 1'700'000'001},
    };
    for (const Case& c : cases) {
        // Recreating the folder keeps one case's replay from counting in the next.
        std::filesystem::remove_all(replays_);
        std::filesystem::create_directories(replays_);
        if (c.replay_seconds) test::write_replay(replays_ / "r.w3g", *c.replay_seconds);
        g_folders = ReplayFolders{c.folders ? std::vector{replays_} : std::vector<std::filesystem::path>{}, c.autosave};
        int64_t id = seed();
        decide_finished_match(queue, folder_.db(), live, id, start, clock.now(), lineup, scripted_lookup, gate);
        EXPECT_EQ(published(), id) << c.what;
        EXPECT_TRUE(queue.waiting.empty()) << c.what;
    }
}

TEST_F(VerdictTest, WatchedReplayIsDiscardedAfterSixSecondsWithoutANewerReplay) {
    test::write_replay(replays_ / "r.w3g", 1'700'000'000);  // equal to the start: not newer
    int64_t previous = seed();
    // Published first, so that after the discard the last game is still this one.
    publish_last_game(folder_.db(), live, previous, lineup);
    int64_t id = seed();
    decide_finished_match(queue, folder_.db(), live, id, start, clock.now(), lineup, scripted_lookup, gate);
    ASSERT_EQ(queue.waiting.size(), 1u);
    // Checks run at 0, 0.25 and so on up to 5.5 s; the loop leaves the clock at 5.75 s.
    for (int cycle = 0; cycle < 23; ++cycle) {
        check_waiting_verdicts(queue, folder_.db(), live, clock.now(), lineup, scripted_lookup, out, gate);
        clock.advance(250ms);
    }
    EXPECT_EQ(queue.waiting.size(), 1u);  // 5.75 s
    // The 24th step reaches 6 s, and this check discards the row.
    clock.advance(250ms);
    check_waiting_verdicts(queue, folder_.db(), live, clock.now(), lineup, scripted_lookup, out, gate);
    EXPECT_TRUE(queue.waiting.empty());
    EXPECT_FALSE(stored(id));
    EXPECT_EQ(published(), previous);
    EXPECT_EQ(out.str(), "games: row " + std::to_string(id) + " was a replay being watched, not a match - discarded\n");
}

TEST_F(VerdictTest, ReplayWrittenWhileWaitingPublishes) {
    int64_t id = seed();
    decide_finished_match(queue, folder_.db(), live, id, start, clock.now(), lineup, scripted_lookup, gate);
    // Two seconds without a newer replay keep it waiting.
    clock.advance(2s);
    check_waiting_verdicts(queue, folder_.db(), live, clock.now(), lineup, scripted_lookup, out, gate);
    EXPECT_EQ(queue.waiting.size(), 1u);
    // A replay two seconds after the start is newer, so the very next check publishes without the
    // clock moving.
    test::write_replay(replays_ / "new.w3g", 1'700'000'002);
    check_waiting_verdicts(queue, folder_.db(), live, clock.now(), lineup, scripted_lookup, out, gate);
    EXPECT_TRUE(queue.waiting.empty());
    EXPECT_EQ(published(), id);
    EXPECT_TRUE(stored(id));
}

TEST_F(VerdictTest, EveryWaitingVerdictIsDecided) {
    int64_t first = seed();
    int64_t second = seed();
    decide_finished_match(queue, folder_.db(), live, first, start, clock.now(), lineup, scripted_lookup, gate);
    clock.advance(3s);
    // The second match started later; a replay between the two starts proves
    // the first was played and leaves the second waiting.
    decide_finished_match(queue, folder_.db(), live, second, start + 30 * kFileTimeTicksPerSecond, clock.now(),
                          lineup, scripted_lookup, gate);
    ASSERT_EQ(queue.waiting.size(), 2u);
    // At start plus 10 s this replay is newer than the first start but older than the second,
    // which starts 30 s later.
    test::write_replay(replays_ / "first.w3g", 1'700'000'010);
    check_waiting_verdicts(queue, folder_.db(), live, clock.now(), lineup, scripted_lookup, out, gate);
    EXPECT_EQ(published(), first);
    ASSERT_EQ(queue.waiting.size(), 1u);
    // The second match was decided at 3 s, so at 9 s its six seconds have passed.
    clock.advance(6s);
    check_waiting_verdicts(queue, folder_.db(), live, clock.now(), lineup, scripted_lookup, out, gate);
    EXPECT_TRUE(queue.waiting.empty());
    EXPECT_TRUE(stored(first));
    EXPECT_FALSE(stored(second));
    EXPECT_EQ(published(), first);
}

}  // namespace
}  // namespace tarvo

namespace tarvo {
namespace {

TEST_F(VerdictTest, StartClosesRowsLeftOpenAndSaysSo) {
    {
        auto db = test::history_connection(folder_.db());
        test::seed_game(*db, {.started_at = 100});
        test::seed_game(*db, {.started_at = 200});
    }
    // The two seeded rows have no end; the first call closes them and reports it on the line after
    // the folder note.
    start_match_tracking(folder_.db(), scripted_lookup, out);
    std::string text = out.str();
    EXPECT_EQ(text.substr(text.find('\n') + 1), "games: closed 2 match(es) left open by a previous run\n");
    EXPECT_EQ(text.substr(0, text.find('\n')), replay_folder_note(g_folders));

    out.str("");
    // Nothing is left open now, so only the note is written.
    start_match_tracking(folder_.db(), scripted_lookup, out);
    EXPECT_EQ(out.str(), replay_folder_note(g_folders) + "\n");
}

TEST_F(VerdictTest, StatisticsAreStoredForTheTag) {
    {
        auto db = test::history_connection(folder_.db());
        test::seed_game(*db, {.started_at = 1000, .ended_at = 1500, .result = "win", .mmr = 1510});
        test::seed_game(*db, {.started_at = 2000, .ended_at = 2500, .result = "win", .mmr = 1520});
    }
    Shared<AppSettings> settings = make_shared_guarded<AppSettings>();
    settings->lock()->day_start_hour = 0;
    // With the day starting at hour 0 and now at 3000, both wins count and the MMR series keeps
    // the stored order.
    store_history_statistics(folder_.db(), live, settings, "Me#1", 3000, gate);
    auto state = live->lock();
    EXPECT_EQ(state->daily.wins, 2u);
    EXPECT_EQ(state->mmr_series, (std::vector<double>{1510, 1520}));
    EXPECT_FALSE(state->race_record.empty());
}

}  // namespace
}  // namespace tarvo
