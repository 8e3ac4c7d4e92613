/*
 * Copies the observer shared memory, the observer-mode option and an overlay clock into LiveState
 * each cycle. The block is read before any lock is held, and LiveState is locked only for the
 * three assignments.
 */
#include "mem/watch/shm_poll.h"

#include <utility>

namespace tarvo {

ShmPoller::ShmPoller(Shared<AppSettings> settings, SharedLiveState live, WaitClock& clock, std::string shm_name,
                     ShmDiagnostics& diagnostics)
    : settings_(std::move(settings)),
      live_(std::move(live)),
      clock_(clock),
      shm_name_(std::move(shm_name)),
      diagnostics_(diagnostics),
      started_(clock.now()) {}

void ShmPoller::run_cycle() {
    ShmSnapshot snapshot = read_observer_shm(shm_name_, diagnostics_);
    bool observer_mode = settings_->lock()->observer_mode;
    // Whole milliseconds since the start, truncated; a monotonic clock never
    // makes this go back.
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - started_);
    // Negative counts are cut to 0 before the unsigned conversion.
    std::uint64_t overlay_time_ms = elapsed.count() > 0 ? static_cast<std::uint64_t>(elapsed.count()) : 0;

    // The lock lasts until the end of the function; the snapshot is moved in, not copied.
    auto live = live_->lock();
    live->shm_snapshot = std::move(snapshot);
    live->observer_mode = observer_mode;
    live->overlay_time_ms = overlay_time_ms;
}

void run_shm_poll_loop(ShmPoller& poller, WaitClock& clock) {
    for (;;) {
        poller.run_cycle();
        // The pause follows the cycle, so a slow read stretches the period.
        clock.sleep_for(kShmPollPeriod);
    }
}

void shm_poll_thread(Shared<AppSettings> settings, SharedLiveState live) {
    WaitClock& clock = system_wait_clock();
    // The default block name and process-wide diagnostics are used.
    ShmPoller poller(std::move(settings), std::move(live), clock);
    run_shm_poll_loop(poller, clock);
}

}  // namespace tarvo
