// The monotonic clock and the sleep of a loop that waits, behind one small
// interface so that tests step time instead of sleeping.
#pragma once

#include <chrono>

#include "platform/clock.h"

namespace tarvo {

class WaitClock {
public:
    virtual ~WaitClock() = default;
    virtual MonotonicTime now() = 0;
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

// steady_clock and a real sleep of the calling thread.
WaitClock& system_wait_clock();

}  // namespace tarvo
