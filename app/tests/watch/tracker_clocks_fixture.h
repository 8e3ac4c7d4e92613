// The tracker's two wall clocks in step with a test's wait clock: every pause
// of a cycle moves all three clocks by the same amount.
#pragma once

#include <chrono>
#include <cstdint>

#include "../games/replay_fixture.h"
#include "mem/watch/match_tracker.h"
#include "support/manual_wait_clock.h"

namespace tarvo::test {

// Both wall clocks read this moment (in Unix seconds) when the test starts.
inline constexpr int64_t kTrackerStartSeconds = 1'700'000'000;

class SteppedTrackerClocks final : public TrackerClocks {
public:
    explicit SteppedTrackerClocks(ManualWaitClock& wait) : wait_(wait), origin_(wait.now()) {}

    int64_t history_now() override {
        return kTrackerStartSeconds + std::chrono::duration_cast<std::chrono::seconds>(elapsed()).count();
    }
    int64_t file_time_now() override { return file_time(kTrackerStartSeconds) + elapsed().count() / 100; }

private:
    std::chrono::nanoseconds elapsed() { return wait_.now() - origin_; }

    ManualWaitClock& wait_;
    MonotonicTime origin_;
};

}  // namespace tarvo::test
