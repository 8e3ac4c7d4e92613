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

}  // namespace
}  // namespace tarvo
