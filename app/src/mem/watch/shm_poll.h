// The shared-memory thread: keeps the observer shared-memory snapshot in
// LiveState fresh, together with a copy of the observer-mode option and the
// overlay clock (the time base of cyclic element visibility).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/guarded.h"
#include "mem/mod/observer_shm.h"
#include "platform/wait_clock.h"
#include "settings/app_settings.h"
#include "state/live_state.h"

namespace tarvo {

inline constexpr std::chrono::milliseconds kShmPollPeriod{250};

class ShmPoller {
public:
    // The overlay clock counts from the moment the poller is made. `shm_name`
    // and `diagnostics` are for tests; the program reads the game's block.
    ShmPoller(Shared<AppSettings> settings, SharedLiveState live, WaitClock& clock,
              std::string shm_name = std::string(kObserverShmName),
              ShmDiagnostics& diagnostics = process_shm_diagnostics());

    // One cycle without the pause: reads the block with no lock held, copies
    // the observer-mode option under the AppSettings lock and releases it,
    // then stores the snapshot, the option and the overlay clock under the
    // LiveState lock. A poisoned lock throws PoisonedLock.
    void run_cycle();

private:
    Shared<AppSettings> settings_;
    SharedLiveState live_;
    WaitClock& clock_;
    std::string shm_name_;
    ShmDiagnostics& diagnostics_;
    MonotonicTime started_;
};

// Forever: one cycle, then a pause of 250 ms. Leaves only by an exception
// (a poisoned lock ends the thread).
[[noreturn]] void run_shm_poll_loop(ShmPoller& poller, WaitClock& clock);

// The body of the shared-memory thread, on the real clock and the game's block.
[[noreturn]] void shm_poll_thread(Shared<AppSettings> settings, SharedLiveState live);

}  // namespace tarvo
