// The marker scans over a large region that the parallel scan cuts into
// pieces: the same hits as one thread reading the uncut region.
#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "mem/mod/process_read.h"
#include "mem/mod/region_scan.h"
#include "mem/units/marker_scan.h"
#include "support/memory_image.h"

namespace tarvo {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kHeap = 0x40000000;
constexpr std::uint64_t kHeapSize = 40 * kMiB - 1000;  // five pieces at both overlaps used here
constexpr std::uint64_t kSmall = 0x10000;

// The hits of one thread walking the whole regions in 1 MiB windows, as the
// scan reports them: sorted, once each, none below 32.
std::vector<std::uint64_t> one_thread_reference(const GameClient& client, const Marker& marker, std::size_t overlap) {
    std::vector<std::uint64_t> hits = scan_regions_in_order(
        memory_of(client), list_memory_regions(client, true), ScanWindows{kMiB, overlap},
        [&](std::uint64_t address, std::span<const std::uint8_t> bytes, std::vector<std::uint64_t>& found) {
            find_marker(marker, address, bytes, found);
        });
    std::sort(hits.begin(), hits.end());
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
    hits.erase(hits.begin(), std::lower_bound(hits.begin(), hits.end(), std::uint64_t{32}));
    return hits;
}

struct MarkerCase {
    const char* name;
    Marker marker;
    std::size_t overlap;
};

TEST(MarkerScan, HitsAtAndAcrossPieceCutsMatchAOneThreadScan) {
    const MarkerCase cases[] = {{"economy", kEconomyMarker, 8}, {"registry", kRegistryMarker, 16}};
    for (const MarkerCase& scan : cases) {
        const std::uint64_t piece = scan_piece_bytes(ScanWindows{kMiB, scan.overlap});
        ASSERT_EQ(cut_into_pieces({{kHeap, kHeapSize, true}}, piece, scan.overlap).size(), 5u) << scan.name;
        // Exactly at a cut, wholly before it, across it, and inside the overlap.
        for (std::int64_t delta : {-16, -8, -7, -4, -1, 0, 1, 7, 8, 16}) {
            auto image = std::make_unique<test::MemoryImage>();
            image->add_region(kSmall, 0x1000);
            image->add_region(kHeap, kHeapSize);
            std::vector<std::uint64_t> expected = {kSmall + 0x20};
            image->write(kSmall + 0x20, scan.marker);
            for (std::uint64_t cut = piece; cut < kHeapSize; cut += piece) {
                const std::uint64_t at = kHeap + cut + static_cast<std::uint64_t>(delta);
                image->write(at, scan.marker);
                expected.push_back(at);
            }
            // The region's first and last positions, and a window seam inside a piece.
            for (std::uint64_t at : {kHeap, kHeap + (kMiB - scan.overlap) - 3, kHeap + kHeapSize - 8}) {
                image->write(at, scan.marker);
                expected.push_back(at);
            }
            std::sort(expected.begin(), expected.end());
            GameClient client = test::image_client(std::move(image));
            for (ScanPriority priority : {ScanPriority::normal, ScanPriority::background}) {
                std::vector<std::uint64_t> hits = scan_marker(client, scan.marker, scan.overlap, priority);
                EXPECT_EQ(hits, expected) << scan.name << " " << delta;
                EXPECT_EQ(hits, one_thread_reference(client, scan.marker, scan.overlap)) << scan.name << " " << delta;
            }
        }
    }
}

TEST(MarkerScan, ShortAndFailedReadsAtACutGiveTheOneThreadHits) {
    const std::uint64_t piece = scan_piece_bytes(ScanWindows{kMiB, 8});
    const std::uint64_t cut = kHeap + piece;
    auto image = std::make_unique<test::MemoryImage>();
    image->add_region(kHeap, kHeapSize);
    for (std::uint64_t at : {cut - 4, cut + 100, cut + 2 * kMiB, kHeap + 2 * piece + 12}) image->write(at, kEconomyMarker);
    // The window at the first cut reads 50 bytes; the one at the second fails.
    image->limit_read(cut, 50);
    image->fail_read(kHeap + 2 * piece);
    GameClient client = test::image_client(std::move(image));
    std::vector<std::uint64_t> hits = scan_marker(client, kEconomyMarker, 8);
    EXPECT_EQ(hits, one_thread_reference(client, kEconomyMarker, 8));
    EXPECT_EQ(hits, (std::vector<std::uint64_t>{cut - 4, cut + 2 * kMiB}));
}

}  // namespace
}  // namespace tarvo
