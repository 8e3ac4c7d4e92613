// A monotonic clock that tests move by hand.
#pragma once

#include <chrono>

#include "mem/units/monotonic_clock.h"

namespace tarvo::test {

class ManualClock final : public MonotonicClock {
public:
    TimePoint now() const override { return now_; }
    void advance(std::chrono::milliseconds step) { now_ += step; }

private:
    TimePoint now_ = TimePoint(std::chrono::hours(1));
};

}  // namespace tarvo::test
