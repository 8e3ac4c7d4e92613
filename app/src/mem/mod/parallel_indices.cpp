/*
 * Runs independent index bodies on scoped threads that pull indices from one shared atomic
 * counter, or on the calling thread when only one worker is warranted.
 */
#include "mem/mod/parallel_indices.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "mem/mod/region_scan.h"

namespace tarvo {

// A count of 0 still gives one worker, so for_each_index_in_parallel takes the serial path and
// calls nothing.
std::size_t parallel_workers_for(std::size_t count) { return std::clamp<std::size_t>(count, 1, scan_worker_count()); }

void for_each_index_in_parallel(std::size_t count,
                                const std::function<void(std::size_t index, std::size_t worker)>& body) {
    const std::size_t workers = parallel_workers_for(count);
    if (workers == 1) {
        for (std::size_t i = 0; i < count; ++i) body(i, 0);
        return;
    }
    std::atomic<std::size_t> next{0};
    // The jthreads join when this vector is destroyed at return, so every body call has finished
    // before the function returns.
    std::vector<std::jthread> threads;
    for (std::size_t worker = 0; worker < workers; ++worker) {
        threads.emplace_back([&, worker] {
            for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) body(i, worker);
        });
    }
}

}  // namespace tarvo
