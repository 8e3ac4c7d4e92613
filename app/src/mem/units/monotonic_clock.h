// The monotonic clock of the unit reader's caches and throttles, behind a small
// interface so that tests move time by hand.
#pragma once

#include "platform/clock.h"

namespace tarvo {

class MonotonicClock {
public:
    using TimePoint = MonotonicTime;

    virtual ~MonotonicClock() = default;
    virtual TimePoint now() const = 0;
};

// The platform's monotonic clock.
const MonotonicClock& steady_monotonic_clock();

}  // namespace tarvo
