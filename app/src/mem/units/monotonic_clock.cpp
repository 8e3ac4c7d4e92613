/*
 * Supplies the platform's monotonic time through the MonotonicClock interface, as one shared
 * instance built on first use.
 */
#include "mem/units/monotonic_clock.h"

namespace tarvo {

namespace {

class SteadyClock final : public MonotonicClock {
public:
    TimePoint now() const override { return monotonic_now(); }
};

}  // namespace

const MonotonicClock& steady_monotonic_clock() {
    static const SteadyClock clock;
    return clock;
}

}  // namespace tarvo
