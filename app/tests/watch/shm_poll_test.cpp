#include <chrono>
#include <future>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "mem/watch/shm_poll.h"
#include "support/manual_wait_clock.h"
#include "support/observer_shm_writer.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using test::ManualWaitClock;
using test::ObserverShmWriter;
using test::StopWaiting;

struct ShmPollTest : ::testing::Test {
    Shared<AppSettings> settings = make_shared_guarded<AppSettings>();
    SharedLiveState live = make_shared_guarded<LiveState>();
    std::ostringstream log;
    ShmDiagnostics diagnostics{log};
};

TEST_F(ShmPollTest, CycleStoresTheSnapshotTheOptionAndTheOverlayClock) {
    ObserverShmWriter writer;
    writer.set_header(7, true, 61000, 2);
    writer.set_game_name("Local Game");
    writer.set_map_name("Maps/Concealed Hill.w3x");
    writer.set_slot(0, "Grubby", 2, 3);
    writer.set_slot(1, "Moon", 4, 3);
    ManualWaitClock clock;
    ShmPoller poller(settings, live, clock, writer.name(), diagnostics);

    settings->lock()->observer_mode = true;
    clock.advance(1234ms + 999us);  // whole milliseconds, truncated
    poller.run_cycle();
    {
        auto state = live->lock();
        EXPECT_EQ(state->shm_snapshot, read_observer_shm(writer.name(), diagnostics));
        EXPECT_TRUE(state->shm_snapshot.in_game);
        EXPECT_EQ(state->shm_snapshot.slots.size(), 2u);
        EXPECT_TRUE(state->observer_mode);
        EXPECT_EQ(state->overlay_time_ms, 1234u);
    }

    // The next cycle replaces the whole snapshot and follows the option.
    writer.set_header(7, true, 61250, 1);
    writer.set_slot(1, "", 0, 0);
    settings->lock()->observer_mode = false;
    clock.advance(250ms);
    poller.run_cycle();
    auto state = live->lock();
    EXPECT_EQ(state->shm_snapshot.clock_ms, 61250u);
    EXPECT_EQ(state->shm_snapshot.slots, (std::vector<ShmSlot>{{"Grubby", 2, 3}}));
    EXPECT_FALSE(state->observer_mode);
    EXPECT_EQ(state->overlay_time_ms, 1484u);
}

TEST_F(ShmPollTest, WithoutTheBlockEveryCycleStoresTheEmptySnapshotAndTheClockRuns) {
    auto writer = std::make_unique<ObserverShmWriter>();
    writer->set_header(1, true, 5000, 1);
    writer->set_game_name("Local Game");  // keeps the reader's first-call scan short
    writer->set_slot(0, "Grubby", 2, 3);
    std::string name = writer->name();
    ManualWaitClock clock;
    ShmPoller poller(settings, live, clock, name, diagnostics);
    poller.run_cycle();
    EXPECT_TRUE(live->lock()->shm_snapshot.in_game);

    writer.reset();  // the match is over: the block is gone
    for (int cycle = 1; cycle <= 3; ++cycle) {
        clock.advance(250ms);
        poller.run_cycle();
        auto state = live->lock();
        EXPECT_EQ(state->shm_snapshot, ShmSnapshot{});
        EXPECT_EQ(state->overlay_time_ms, 250u * cycle);
    }
    EXPECT_NE(log.str().find("shm: OpenFileMappingW failed, GetLastError=2"), std::string::npos) << log.str();
}

TEST_F(ShmPollTest, LoopPausesAQuarterSecondAfterEachCycle) {
    ManualWaitClock clock(40);  // the 41st pause ends the loop
    ShmPoller poller(settings, live, clock, "tarvo-test-observer-none", diagnostics);
    EXPECT_THROW(run_shm_poll_loop(poller, clock), StopWaiting);

    EXPECT_EQ(clock.sleeps(), std::vector<std::chrono::milliseconds>(40, 250ms));
    // The 41st cycle ran after ten seconds of pauses.
    EXPECT_EQ(live->lock()->overlay_time_ms, 10000u);
}

// A clock that says when the cycle first reads it: by then the cycle has read
// the block and copied the option, and is about to store them.
class SignallingClock : public ManualWaitClock {
public:
    MonotonicTime now() override {
        if (++reads_ == 2) reached.set_value();
        return ManualWaitClock::now();
    }
    std::promise<void> reached;

private:
    int reads_ = 0;  // the first read is the poller's start
};

TEST_F(ShmPollTest, AppSettingsIsReleasedBeforeLiveStateIsTaken) {
    settings->lock()->observer_mode = true;
    SignallingClock clock;
    ShmPoller poller(settings, live, clock, "tarvo-test-observer-none", diagnostics);
    std::future<void> reached = clock.reached.get_future();

    std::thread cycle;
    std::future<void> settings_taken;
    {
        auto held = live->lock();
        cycle = std::thread([&] { poller.run_cycle(); });
        reached.wait();
        // While the cycle waits for LiveState, AppSettings is free. (Were it
        // still held, this would wait until LiveState is released below.)
        settings_taken = std::async(std::launch::async, [&] { settings->lock()->observer_mode = false; });
        EXPECT_EQ(settings_taken.wait_for(60s), std::future_status::ready);
        EXPECT_FALSE(held->observer_mode);  // nothing stored yet
    }
    cycle.join();
    settings_taken.get();
    // The cycle stored the option as it copied it, before the change above.
    EXPECT_TRUE(live->lock()->observer_mode);
}

TEST_F(ShmPollTest, PoisonedSettingsEndTheCycleAndLeaveLiveStateAlone) {
    ManualWaitClock clock;
    ShmPoller poller(settings, live, clock, "tarvo-test-observer-none", diagnostics);
    clock.advance(500ms);
    poller.run_cycle();
    try {
        auto held = settings->lock();
        throw std::runtime_error("a holder fails");
    } catch (const std::runtime_error&) {
    }

    clock.advance(250ms);
    EXPECT_THROW(poller.run_cycle(), PoisonedLock);
    EXPECT_EQ(live->lock()->overlay_time_ms, 500u);
}

}  // namespace
}  // namespace tarvo
