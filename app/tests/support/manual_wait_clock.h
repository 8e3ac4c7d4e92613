// A clock for tests of loops that wait: time moves only when the code under
// test sleeps (or the test advances it), and nothing sleeps for real.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/wait_clock.h"

namespace tarvo::test {

// Thrown by sleep_for once the allowed number of sleeps is used up: the way a
// test ends a loop that otherwise runs forever.
class StopWaiting : public std::runtime_error {
public:
    StopWaiting() : std::runtime_error("the test clock allows no more sleeps") {}
};

class ManualWaitClock : public WaitClock {
public:
    // `sleeps_allowed`: sleeps before sleep_for throws StopWaiting; none: no limit.
    explicit ManualWaitClock(std::optional<std::size_t> sleeps_allowed = std::nullopt)
        : sleeps_allowed_(sleeps_allowed) {}

    MonotonicTime now() override {
        std::lock_guard<std::mutex> hold(mutex_);
        return now_;
    }

    void sleep_for(std::chrono::milliseconds duration) override {
        std::function<void(std::chrono::milliseconds)> hook;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            if (sleeps_allowed_ && sleeps_.size() >= *sleeps_allowed_) throw StopWaiting();
            sleeps_.push_back(duration);
            now_ += duration;
            hook = on_sleep_;
        }
        if (hook) hook(duration);
    }

    // Runs after every sleep, once the time has moved on: where a scenario
    // changes the world that the code under test looks at while it waits.
    void on_sleep(std::function<void(std::chrono::milliseconds slept)> hook) {
        std::lock_guard<std::mutex> hold(mutex_);
        on_sleep_ = std::move(hook);
    }

    void advance(std::chrono::nanoseconds duration) {
        std::lock_guard<std::mutex> hold(mutex_);
        now_ += duration;
    }

    // Every sleep asked for, in order.
    std::vector<std::chrono::milliseconds> sleeps() {
        std::lock_guard<std::mutex> hold(mutex_);
        return sleeps_;
    }

private:
    std::mutex mutex_;
    MonotonicTime now_{std::chrono::hours(1)};  // anywhere: only differences count
    std::optional<std::size_t> sleeps_allowed_;
    std::vector<std::chrono::milliseconds> sleeps_;
    std::function<void(std::chrono::milliseconds)> on_sleep_;
};

}  // namespace tarvo::test
