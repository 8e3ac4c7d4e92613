// Work over many independent items of one search (the hits of a slot scan,
// the offsets of the grouping) on the scan's worker count.
#pragma once

#include <cstddef>
#include <functional>

namespace tarvo {

// Calls body(index, worker) for every index below `count` on up to
// scan_worker_count() scoped threads, which take the next index from one
// counter; `worker` (below the thread count) lets a body keep state of its
// own per thread. Returns when every call has returned.
void for_each_index_in_parallel(std::size_t count, const std::function<void(std::size_t index, std::size_t worker)>& body);

// The number of threads for_each_index_in_parallel uses for `count` items.
std::size_t parallel_workers_for(std::size_t count);

}  // namespace tarvo
