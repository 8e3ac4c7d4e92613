// The parallel region scan that every content search of game memory uses:
// scoped workers (min(hardware threads, 8), 4 when unknown) take regions from
// one atomic counter, read each region in overlapping windows into their own
// buffer, collect hits in their own list and hand it back once under one lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "mem/mod/memory_region.h"
#include "mem/mod/process_memory.h"

namespace tarvo {

// The worker count of every parallel scan.
std::size_t scan_worker_count();

struct ScanWindows {
    std::size_t window_bytes = std::size_t{1} << 20;
    // The next window starts this many bytes before the end of the one just read,
    // so that a record across a window seam is seen whole in one of them.
    std::size_t overlap_bytes = 64;
};

// Called for every window that read at least one byte: the window's address and
// the bytes that count. Appends hit addresses to `hits`. Runs on a worker
// thread; it must only read shared data.
using ScanVisitor =
    std::function<void(std::uint64_t window_address, std::span<const std::uint8_t> bytes, std::vector<std::uint64_t>& hits)>;

// Reads every region in windows and returns all hits, sorted ascending, each once.
std::vector<std::uint64_t> scan_regions_windowed(const ProcessMemory& memory, const std::vector<MemoryRegion>& regions,
                                                 ScanWindows windows, const ScanVisitor& visit);

// The same walk on the calling thread, one region after the other: the hits in
// the order they are found, unsorted; a hit inside the overlap of two windows
// comes twice.
std::vector<std::uint64_t> scan_regions_in_order(const ProcessMemory& memory, const std::vector<MemoryRegion>& regions,
                                                 ScanWindows windows, const ScanVisitor& visit);

}  // namespace tarvo
