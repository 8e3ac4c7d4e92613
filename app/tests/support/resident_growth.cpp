#include "support/resident_growth.h"

#include <algorithm>
#include <chrono>

#include "support/raw_http.h"

namespace tarvo::test {

// A background thread started here samples resident memory every millisecond and raises the atomic
// peak_. stop ends the thread once and subtracts the baseline read at construction from the larger
// of the peak and one final reading.
ResidentGrowth::ResidentGrowth() : baseline_(resident_bytes()) {
    peak_ = baseline_;
    sampler_ = std::thread([this] {
        while (!stop_) {
            std::size_t now = resident_bytes();
            std::size_t seen = peak_.load();
            // compare_exchange_weak reloads seen when it loses a race, so the peak only ever
            // grows.
            while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
}

ResidentGrowth::~ResidentGrowth() { stop(); }

std::size_t ResidentGrowth::stop() {
    // exchange makes a second stop, or the destructor after stop, skip the join.
    if (!stop_.exchange(true)) sampler_.join();
    std::size_t last = resident_bytes();
    return std::max(peak_.load(), last) - baseline_;
}

std::size_t peak_resident_growth(const std::function<void()>& work) {
    ResidentGrowth growth;
    work();
    return growth.stop();
}

}  // namespace tarvo::test
