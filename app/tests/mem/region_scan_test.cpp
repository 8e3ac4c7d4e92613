#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "mem/mod/region_scan.h"
#include "support/memory_image.h"

namespace tarvo {
namespace {

// Finds every 4-byte marker; a marker across a window seam must be found once.
std::vector<std::uint64_t> find_marker(const ProcessMemory& memory, const std::vector<MemoryRegion>& regions,
                                       ScanWindows windows) {
    return scan_regions_windowed(memory, regions, windows,
                                 [](std::uint64_t address, std::span<const std::uint8_t> bytes,
                                    std::vector<std::uint64_t>& hits) {
                                     for (std::size_t p = 0; p + 4 <= bytes.size(); ++p) {
                                         if (bytes[p] == 0xAB && bytes[p + 1] == 0xCD && bytes[p + 2] == 0xEF &&
                                             bytes[p + 3] == 0x01) {
                                             hits.push_back(address + p);
                                         }
                                     }
                                 });
}

TEST(RegionScan, FindsMarkersAcrossSeamsOnceAndSkipsHoles) {
    test::MemoryImage image;
    image.add_region(0x100000, 0x3000);
    image.add_region(0x200000, 0x50);
    image.add_region(0x300000, 0x1000, platform::RegionKind::private_memory, platform::RegionAccess::no_access);
    const std::uint8_t marker[] = {0xAB, 0xCD, 0xEF, 0x01};
    // 0x1000-byte windows overlapping by 16: a marker at 0x100ffe spans the first seam.
    for (std::uint64_t at : {0x100000ull, 0x100ffeull, 0x101ff0ull, 0x102ffcull, 0x20004cull}) image.write(at, marker);

    std::vector<MemoryRegion> regions = {
        {0x100000, 0x3000, true}, {0x200000, 0x50, true}, {0x300000, 0x1000, true}, {0x400000, 0, true}};
    auto hits = find_marker(image, regions, ScanWindows{0x1000, 16});
    EXPECT_EQ(hits, (std::vector<std::uint64_t>{0x100000, 0x100ffe, 0x101ff0, 0x102ffc, 0x20004c}));
}

TEST(RegionScan, WorkerCountIsBounded) {
    std::size_t count = scan_worker_count();
    EXPECT_GE(count, 1u);
    EXPECT_LE(count, 8u);
}

int this_thread_nice() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); }

// The thread and its nice value of every window a scan of one region visits.
using WindowThreads = std::vector<std::pair<std::thread::id, int>>;

WindowThreads window_threads(std::uint64_t region_bytes, ScanPriority priority) {
    test::MemoryImage image;
    image.add_region(0x40000000, region_bytes);
    const ScanWindows windows{std::size_t{1} << 20, 8};
    std::vector<MemoryRegion> pieces =
        cut_into_pieces({{0x40000000, region_bytes, true}}, scan_piece_bytes(windows), windows.overlap_bytes);
    WindowThreads all;
    scan_regions_by_workers<WindowThreads>(
        image, pieces, windows,
        [](std::uint64_t, std::span<const std::uint8_t>, WindowThreads& found) {
            found.push_back({std::this_thread::get_id(), this_thread_nice()});
        },
        [&](WindowThreads&& found) { all.insert(all.end(), found.begin(), found.end()); }, priority);
    return all;
}

// A background scan reads memory under 32 MiB on the calling thread, and
// more on workers that run ten nice steps below the caller; a normal scan
// runs its workers at the caller's priority.
TEST(RegionScan, BackgroundScansGiveWayAndReadSmallMemoryOnTheCallingThread) {
    const std::thread::id caller = std::this_thread::get_id();
    const int nice = this_thread_nice();
    struct Case {
        const char* name;
        std::uint64_t bytes;
        ScanPriority priority;
        bool on_caller;
        int nice;
    } cases[] = {
        {"small background", std::uint64_t{6} << 20, ScanPriority::background, true, nice},
        {"large background", std::uint64_t{40} << 20, ScanPriority::background, false, std::min(nice + 10, 19)},
        {"small normal", std::uint64_t{6} << 20, ScanPriority::normal, false, nice},
        {"large normal", std::uint64_t{40} << 20, ScanPriority::normal, false, nice},
    };
    for (const Case& c : cases) {
        WindowThreads visits = window_threads(c.bytes, c.priority);
        ASSERT_GE(visits.size(), c.bytes >> 20) << c.name;  // every window was visited
        for (const auto& [thread, thread_nice] : visits) {
            EXPECT_EQ(thread == caller, c.on_caller) << c.name;
            EXPECT_EQ(thread_nice, c.nice) << c.name;
        }
    }
    EXPECT_EQ(this_thread_nice(), nice);
}

}  // namespace
}  // namespace tarvo
