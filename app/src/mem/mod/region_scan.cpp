/*
 * Walks each region in overlapping windows and splits large regions into overlapping pieces. It
 * sizes one buffer per worker and starts the threads that scan_regions_by_workers runs on. The
 * parallel hits are sorted and made unique, while the in-order walk keeps the order in which hits
 * are found.
 */
#include "mem/mod/region_scan.h"

#include <algorithm>
#include <thread>

#include "mem/unitscan/sort_routines.h"
#include "platform/thread_priority.h"

namespace tarvo {

namespace {

constexpr std::uint64_t kSmallBackgroundScanBytes = std::uint64_t{32} << 20;

std::uint64_t total_bytes(const std::vector<MemoryRegion>& regions) {
    std::uint64_t total = 0;
    for (const MemoryRegion& region : regions) total += region.size;
    return total;
}

}  // namespace

std::size_t scan_worker_count() {
    unsigned hardware = std::thread::hardware_concurrency();
    if (hardware == 0) return 4;
    return std::min<std::size_t>(hardware, 8);
}

void scan_region_windows(const ProcessMemory& memory, const MemoryRegion& region, ScanWindows windows,
                         std::span<std::uint8_t> buffer, const WindowBytes& visit) {
    std::uint64_t start = 0;
    while (start < region.size) {
        // With a 2.5 MiB region, 1 MiB windows and a 64-byte overlap, windows start at 0, 1 MiB−64
        // and 2 MiB−128, and the last one is 0.5 MiB+128 long.
        std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(region.size - start, windows.window_bytes));
        std::span<std::uint8_t> window = buffer.first(length);
        ReadOutcome outcome = memory.read(region.base + start, window);
        // Only the bytes actually read are visited. The walk moves on even after a failed read, so
        // one unreadable page does not end the region.
        if (outcome.ok && outcome.count > 0) visit(region.base + start, window.first(std::min(outcome.count, length)));
        // The last window reached the region's end, or the overlap would not move on.
        if (start + length >= region.size || length <= windows.overlap_bytes) break;
        start += length - windows.overlap_bytes;
    }
}

std::vector<MemoryRegion> cut_into_pieces(const std::vector<MemoryRegion>& regions, std::uint64_t piece_bytes,
                                          std::uint64_t overlap_bytes) {
    std::vector<MemoryRegion> pieces;
    for (const MemoryRegion& region : regions) {
        // A region no longer than one piece plus its overlap stays whole, so no piece is left
        // holding little more than the overlap.
        if (region.size <= piece_bytes + overlap_bytes) {
            pieces.push_back(region);
            continue;
        }
        for (std::uint64_t offset = 0; offset < region.size; offset += piece_bytes) {
            // With piece 100, overlap 10 and a region of 250, pieces start at 0 (110 bytes), 100
            // (110) and 200 (50), and the break stops at the region's end.
            std::uint64_t size = std::min(piece_bytes + overlap_bytes, region.size - offset);
            pieces.push_back({region.base + offset, size, region.is_private});
            if (offset + size >= region.size) break;
        }
    }
    return pieces;
}

std::size_t scan_buffer_bytes(const std::vector<MemoryRegion>& regions, ScanWindows windows) {
    std::size_t bytes = 0;
    for (const MemoryRegion& region : regions) {
        // Each region counts for at most window_bytes, so many small regions need a buffer only as
        // long as the largest of them.
        bytes = std::max<std::size_t>(bytes, std::min<std::uint64_t>(region.size, windows.window_bytes));
    }
    return bytes;
}

void run_scan_workers(const std::vector<MemoryRegion>& regions, ScanPriority priority,
                      const std::function<void()>& worker) {
    // Background work under 32 MiB calls worker once, inline, and lowers no thread's priority.
    if (priority == ScanPriority::background && total_bytes(regions) < kSmallBackgroundScanBytes) {
        worker();
        return;
    }
    std::vector<std::jthread> workers;
    // Starts at least one thread, so an empty region list still runs worker once.
    std::size_t count = std::min(scan_worker_count(), std::max<std::size_t>(regions.size(), 1));
    for (std::size_t i = 0; i < count; ++i) {
        workers.emplace_back([&worker, priority] {
            if (priority == ScanPriority::background) lower_this_thread_priority();
            worker();
        });
    }
    // Destroying each jthread joins it, so the function returns only after every worker has ended
    // and the references they captured stay valid.
    workers.clear();  // joins
}

std::vector<std::uint64_t> scan_regions_windowed(const ProcessMemory& memory, const std::vector<MemoryRegion>& regions,
                                                 ScanWindows windows, const ScanVisitor& visit, ScanPriority priority) {
    std::vector<std::uint64_t> all = collect_regions_windowed<std::uint64_t>(memory, regions, windows, visit, priority);
    sort_u64s(all);
    // Sorting first lets unique drop the duplicates that overlapping windows report twice.
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

std::vector<std::uint64_t> scan_regions_in_order(const ProcessMemory& memory, const std::vector<MemoryRegion>& regions,
                                                 ScanWindows windows, const ScanVisitor& visit) {
    std::vector<std::uint8_t> buffer(windows.window_bytes);
    std::vector<std::uint64_t> hits;
    for (const MemoryRegion& region : regions) {
        scan_region_windows(memory, region, windows, buffer,
                            [&](std::uint64_t address, std::span<const std::uint8_t> bytes) { visit(address, bytes, hits); });
    }
    return hits;
}

}  // namespace tarvo
