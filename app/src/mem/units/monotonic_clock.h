// The monotonic clock of the unit reader's caches and throttles, behind a small
// interface so that tests move time by hand.
#pragma once

#include <chrono>

namespace tarvo {

class MonotonicClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~MonotonicClock() = default;
    virtual TimePoint now() const = 0;
};

// The system's steady clock.
const MonotonicClock& steady_monotonic_clock();

}  // namespace tarvo
