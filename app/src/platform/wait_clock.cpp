/*
 * The real WaitClock, a function-local static that every caller of system_wait_clock shares.
 */
#include "platform/wait_clock.h"

#include <thread>

namespace tarvo {

namespace {

class SystemWaitClock : public WaitClock {
public:
    MonotonicTime now() override { return monotonic_now(); }
    void sleep_for(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

WaitClock& system_wait_clock() {
    static SystemWaitClock clock;
    return clock;
}

}  // namespace tarvo
