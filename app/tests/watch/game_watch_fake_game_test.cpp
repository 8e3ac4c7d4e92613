// The game-watch cycle and the shared-memory thread together against a real
// process: the fake game holding a match of two players with their armies,
// and the observer shared memory beside it. The shared-memory thread runs its
// own loop on the real clock; the game-watch cycles run on this thread on
// stepped clocks, so the match's end needs no real waiting.
#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../games/history_fixture.h"
#include "games/history_queries.h"
#include "mem/watch/game_watch.h"
#include "mem/watch/live_queries.h"
#include "mem/watch/shm_poll.h"
#include "support/army_scenarios.h"
#include "support/fake_game.h"
#include "support/lineup_slots.h"
#include "support/manual_wait_clock.h"
#include "support/observer_shm_writer.h"
#include "support/own_clients.h"
#include "support/slot_scenario.h"
#include "support/unit_world.h"
#include "tracker_clocks_fixture.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;

// No replay folder: every finished match counts as played.
ReplayFolders no_replay_folders() { return {}; }

// The reader's clock is the tracker's wait clock.
class SteppedMonotonicClock final : public MonotonicClock {
public:
    explicit SteppedMonotonicClock(test::ManualWaitClock& wait) : wait_(wait) {}
    TimePoint now() const override { return wait_.now(); }

private:
    test::ManualWaitClock& wait_;
};

// Real time and real pauses, until stop(): then the loop's next pause ends it.
class StoppableClock final : public WaitClock {
public:
    MonotonicTime now() override { return monotonic_now(); }
    void sleep_for(std::chrono::milliseconds duration) override {
        if (stopped_) throw test::StopWaiting();
        std::this_thread::sleep_for(duration);
    }
    void stop() { stopped_ = true; }

private:
    std::atomic<bool> stopped_{false};
};

// The shared-memory thread for one test, stopped and joined when it ends.
class ShmThread {
public:
    ShmThread(Shared<AppSettings> settings, SharedLiveState live, const std::string& shm_name)
        : poller_(std::move(settings), std::move(live), clock_, shm_name, diagnostics_),
          thread_([this] {
              try {
                  run_shm_poll_loop(poller_, clock_);
              } catch (const test::StopWaiting&) {
              }
          }) {}
    ~ShmThread() {
        clock_.stop();
        thread_.join();
    }

private:
    std::ostringstream log_;
    ShmDiagnostics diagnostics_{log_};
    StoppableClock clock_;
    ShmPoller poller_;
    std::thread thread_;
};

template <class Ready>
bool wait_for_live(SharedLiveState& live, Ready ready) {
    for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
        if (ready(*live->lock())) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(GameWatchFakeGame, LiveStateFollowsTheMatchAndTheHistoryKeepsItAfterItEnds) {
    test::TempFolder folder;
    SharedLiveState live = make_shared_guarded<LiveState>();
    Shared<AppSettings> settings = make_shared_guarded<AppSettings>();
    live->lock()->battle_tag = "Grubby#1234";

    test::FakeGame game;
    test::BuiltWorld built = test::build_unit_world(test::two_player_world(), test::fake_game_place(game));
    test::write_world(game, built);
    test::lineup_slots(game, built, {{1, "Grubby#1234"}, {2, "Moon#5678"}}).apply(game);

    test::ObserverShmWriter shm;
    shm.set_header(7, true, 61000, 2);
    shm.set_game_name("Local Game");
    shm.set_slot(0, "Grubby#1234", 1, 3);
    shm.set_slot(1, "Moon#5678", 2, 3);
    ShmThread shm_thread(settings, live, shm.name());

    test::ManualWaitClock wait;
    test::SteppedTrackerClocks clocks(wait);
    SteppedMonotonicClock reader_clock(wait);
    ReaderGameSource source(make_game_reader(test::find_own_clients, &reader_clock, [](std::string_view) {}));
    std::ostringstream out;
    MatchTracker tracker(source, TrackerContext{folder.db(), live, settings, clocks, wait, no_replay_folders, out});

    for (int cycle = 0; cycle < 4; ++cycle) tracker.run_cycle();
    {
        auto state = live->lock();
        EXPECT_EQ(state->reader_status, "match detected: 2 players");
        const GameSnapshot& snapshot = state->game_snapshot;
        ASSERT_EQ(snapshot.players.size(), 2u);
        EXPECT_EQ(snapshot.players[0].name, "Grubby#1234");
        EXPECT_EQ(snapshot.players[1].name, "Moon#5678");
        EXPECT_EQ(snapshot.players[1].race, 2u);
        EXPECT_EQ(snapshot.clock_ms, 750u);  // four polls a quarter second apart
        std::optional<PlayerArmy> red = army_of_colour(snapshot.armies, 0);
        std::optional<PlayerArmy> blue = army_of_colour(snapshot.armies, 1);
        ASSERT_TRUE(red && blue);
        EXPECT_EQ(red->workers, 5u);
        EXPECT_EQ(red->heroes.at(0).code, "Hpal");
        EXPECT_EQ(blue->gold, 320u);
        EXPECT_EQ(state->observer_tag, std::nullopt);  // the user plays
    }
    ASSERT_TRUE(wait_for_live(live, [](const LiveState& state) {
        return state.shm_snapshot.in_game && state.overlay_time_ms > 0;
    }));
    {
        auto state = live->lock();
        EXPECT_EQ(state->shm_snapshot.clock_ms, 61000u);
        EXPECT_EQ(state->shm_snapshot.slots.size(), 2u);
        EXPECT_EQ(player_rows(*state).size(), 2u);
    }
    std::vector<GameRow> rows = history_query(folder.db(), {}, 10, kBusyTimeout);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].opponent, "Moon#5678");
    EXPECT_EQ(rows[0].ended_at, std::nullopt);

    // The opponent leaves, then the game closes and the observer block goes.
    game.write_u32(built.lineup[1].addr - 16, 2);
    tracker.run_cycle();
    game.exit_and_wait();
    shm.set_header(7, false, 0, 0);
    for (int cycle = 0; cycle < 13; ++cycle) tracker.run_cycle();

    rows = history_query(folder.db(), {}, 10, kBusyTimeout);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].ended_at);
    EXPECT_EQ(rows[0].result, "win");
    EXPECT_EQ(rows[0].mode, "1v1");
    EXPECT_EQ(history_lineups(folder.db(), rows, kBusyTimeout)[rows[0].id].size(), 2u);
    auto state = live->lock();
    EXPECT_EQ(state->game_snapshot, GameSnapshot{});
    EXPECT_EQ(state->reader_status, "Warcraft III.exe is not running");
    ASSERT_TRUE(state->last_game);
    EXPECT_EQ(state->last_game->game.id, rows[0].id);
    EXPECT_EQ(state->last_game->lineup.size(), 2u);
    EXPECT_EQ(state->daily.wins, 1u);  // the statistics of the same cycle count it
    EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace tarvo
