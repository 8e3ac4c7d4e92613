#include "mem/mod/region_scan.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace tarvo {

std::size_t scan_worker_count() {
    unsigned hardware = std::thread::hardware_concurrency();
    if (hardware == 0) return 4;
    return std::min<std::size_t>(hardware, 8);
}

namespace {

void scan_region(const ProcessMemory& memory, const MemoryRegion& region, ScanWindows windows,
                 std::vector<std::uint8_t>& buffer, const ScanVisitor& visit, std::vector<std::uint64_t>& hits) {
    std::uint64_t start = 0;
    while (start < region.size) {
        std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(region.size - start, windows.window_bytes));
        std::span<std::uint8_t> window(buffer.data(), length);
        ReadOutcome outcome = memory.read(region.base + start, window);
        if (outcome.ok && outcome.count > 0) {
            visit(region.base + start, window.first(std::min(outcome.count, length)), hits);
        }
        // The last window reached the region's end, or the overlap would not move on.
        if (start + length >= region.size || length <= windows.overlap_bytes) break;
        start += length - windows.overlap_bytes;
    }
}

}  // namespace

std::vector<std::uint64_t> scan_regions_windowed(const ProcessMemory& memory, const std::vector<MemoryRegion>& regions,
                                                 ScanWindows windows, const ScanVisitor& visit) {
    std::atomic<std::size_t> next_region{0};
    std::mutex merge_lock;
    std::vector<std::vector<std::uint64_t>> worker_hits;

    auto worker = [&] {
        std::vector<std::uint8_t> buffer(windows.window_bytes);
        std::vector<std::uint64_t> hits;
        for (;;) {
            std::size_t index = next_region.fetch_add(1);
            if (index >= regions.size()) break;
            if (regions[index].size == 0) continue;
            scan_region(memory, regions[index], windows, buffer, visit, hits);
        }
        std::lock_guard<std::mutex> hold(merge_lock);
        worker_hits.push_back(std::move(hits));
    };

    std::vector<std::jthread> workers;
    std::size_t count = std::min(scan_worker_count(), std::max<std::size_t>(regions.size(), 1));
    for (std::size_t i = 0; i < count; ++i) workers.emplace_back(worker);
    workers.clear();  // joins

    std::vector<std::uint64_t> all;
    for (auto& hits : worker_hits) all.insert(all.end(), hits.begin(), hits.end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

std::vector<std::uint64_t> scan_regions_in_order(const ProcessMemory& memory, const std::vector<MemoryRegion>& regions,
                                                 ScanWindows windows, const ScanVisitor& visit) {
    std::vector<std::uint8_t> buffer(windows.window_bytes);
    std::vector<std::uint64_t> hits;
    for (const MemoryRegion& region : regions) {
        if (region.size > 0) scan_region(memory, region, windows, buffer, visit, hits);
    }
    return hits;
}

}  // namespace tarvo
