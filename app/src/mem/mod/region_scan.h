// The parallel region scan that every content search of game memory uses:
// scoped workers (min(hardware threads, 8), 4 when unknown) take regions from
// one atomic counter, read each region in overlapping windows into their own
// buffer, collect records in their own list and hand it back once under one
// lock. A search supplies only the test of one window and its record type.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "mem/mod/memory_region.h"
#include "mem/mod/process_memory.h"

namespace tarvo {

// The worker count of every parallel scan.
std::size_t scan_worker_count();

// How a scan shares the machine. A background scan runs beside a match the
// player is playing (the army reader's economy scan): its workers run at a
// lower scheduling priority than the program's other threads, and memory of
// less than 32 MiB is read on the calling thread alone (starting and joining
// the workers would cost more than they gain).
enum class ScanPriority { normal, background };

struct ScanWindows {
    std::size_t window_bytes = std::size_t{1} << 20;
    // The next window starts this many bytes before the end of the one just read,
    // so that a record across a window seam is seen whole in one of them.
    std::size_t overlap_bytes = 64;
};

// The bytes of one window that read: its address and the bytes that count.
using WindowBytes = std::function<void(std::uint64_t window_address, std::span<const std::uint8_t> bytes)>;

// Reads one region window by window into `buffer` (at least min(region size,
// window_bytes) long) and hands every window that read at least one byte to
// `visit`.
void scan_region_windows(const ProcessMemory& memory, const MemoryRegion& region, ScanWindows windows,
                         std::span<std::uint8_t> buffer, const WindowBytes& visit);

// The regions as units of work for the parallel scan: a region much larger
// than a window is cut into pieces of `piece_bytes`, each reaching
// `overlap_bytes` into the next so that a record across a cut is seen whole.
std::vector<MemoryRegion> cut_into_pieces(const std::vector<MemoryRegion>& regions, std::uint64_t piece_bytes,
                                          std::uint64_t overlap_bytes);

// The piece size at which `windows` tile a piece exactly: eight windows, each
// starting overlap_bytes before the end of the one before.
constexpr std::uint64_t scan_piece_bytes(ScanWindows windows) {
    return 8 * (windows.window_bytes - windows.overlap_bytes);
}

// Runs `worker` on the scan workers (no more of them than there are regions,
// at least one) and returns when all have ended; a small background scan
// runs it once on the calling thread.
void run_scan_workers(const std::vector<MemoryRegion>& regions, ScanPriority priority,
                      const std::function<void()>& worker);

// The bytes a worker's window buffer needs: no window is longer than the
// longest region (the reads fill what counts).
std::size_t scan_buffer_bytes(const std::vector<MemoryRegion>& regions, ScanWindows windows);

// The walk of every parallel scan: each worker owns a `Found` (default
// constructed) that `visit(window_address, bytes, found)` fills window by
// window, and hands it to `merge(std::move(found))` under one lock when it
// has no region left. `visit` runs on the workers: it must only read shared
// data.
template <class Found, class Visit, class Merge>
void scan_regions_by_workers(const ProcessMemory& memory, const std::vector<MemoryRegion>& regions,
                             ScanWindows windows, const Visit& visit, const Merge& merge,
                             ScanPriority priority = ScanPriority::normal) {
    std::atomic<std::size_t> next_region{0};
    std::mutex merge_lock;
    const std::size_t buffer_bytes = scan_buffer_bytes(regions, windows);
    run_scan_workers(regions, priority, [&] {
        auto storage = std::make_unique_for_overwrite<std::uint8_t[]>(buffer_bytes);
        std::span<std::uint8_t> buffer(storage.get(), buffer_bytes);
        Found found;
        const WindowBytes test = [&](std::uint64_t address, std::span<const std::uint8_t> bytes) {
            visit(address, bytes, found);
        };
        for (std::size_t index = next_region.fetch_add(1); index < regions.size(); index = next_region.fetch_add(1)) {
            scan_region_windows(memory, regions[index], windows, buffer, test);
        }
        std::lock_guard<std::mutex> hold(merge_lock);
        merge(std::move(found));
    });
}

// Every record that `visit` appends for every window of every region, as the
// workers hand them in: in no fixed order, and a record inside the overlap
// of two windows may come twice.
template <class Record, class Visit>
std::vector<Record> collect_regions_windowed(const ProcessMemory& memory, const std::vector<MemoryRegion>& regions,
                                             ScanWindows windows, const Visit& visit,
                                             ScanPriority priority = ScanPriority::normal) {
    std::vector<Record> all;
    scan_regions_by_workers<std::vector<Record>>(
        memory, regions, windows, visit,
        [&](std::vector<Record>&& found) {
            all.insert(all.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
        },
        priority);
    return all;
}

// Called for every window that read at least one byte: the window's address and
// the bytes that count. Appends hit addresses to `hits`. Runs on a worker
// thread; it must only read shared data.
using ScanVisitor =
    std::function<void(std::uint64_t window_address, std::span<const std::uint8_t> bytes, std::vector<std::uint64_t>& hits)>;

// Reads every region in windows and returns all hits, sorted ascending, each once.
std::vector<std::uint64_t> scan_regions_windowed(const ProcessMemory& memory, const std::vector<MemoryRegion>& regions,
                                                 ScanWindows windows, const ScanVisitor& visit,
                                                 ScanPriority priority = ScanPriority::normal);

// The same walk on the calling thread, one region after the other: the hits in
// the order they are found, unsorted; a hit inside the overlap of two windows
// comes twice.
std::vector<std::uint64_t> scan_regions_in_order(const ProcessMemory& memory, const std::vector<MemoryRegion>& regions,
                                                 ScanWindows windows, const ScanVisitor& visit);

}  // namespace tarvo
