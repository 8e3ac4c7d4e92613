// The most this process's resident memory grew over a stretch of work, read
// from /proc/self/statm before it and every millisecond while it runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>

namespace tarvo::test {

class ResidentGrowth {
public:
    // Starts sampling.
    ResidentGrowth();
    ~ResidentGrowth();
    ResidentGrowth(const ResidentGrowth&) = delete;
    ResidentGrowth& operator=(const ResidentGrowth&) = delete;

    // Stops sampling; the peak above the first reading, in bytes.
    std::size_t stop();

private:
    std::size_t baseline_ = 0;
    std::atomic<std::size_t> peak_{0};
    std::atomic<bool> stop_{false};
    std::thread sampler_;
};

// The peak growth while `work` runs.
std::size_t peak_resident_growth(const std::function<void()>& work);

inline constexpr std::size_t kMiB = std::size_t{1} << 20;

}  // namespace tarvo::test
