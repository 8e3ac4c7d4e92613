// The slot search over memory that holds far more plausible records than any
// match: it still finds the lineup, and it keeps no more hits than its cap.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mem/mod/memory_region.h"
#include "mem/mod/process_read.h"
#include "mem/mod/slot_anchor.h"
#include "mem/mod/slot_groups.h"
#include "mem/mod/slot_scan.h"
#include "support/memory_image.h"
#include "support/slot_scenario.h"

namespace tarvo {
namespace {

constexpr std::uint64_t kDecoyBase = 0x10000000;
constexpr std::uint64_t kDecoyStride = 0x400;  // past the 512 bytes after a record that the grouping reads
constexpr std::uint64_t kLineupBase = 0x20000000;

// `count` plausible records in groups of four: distinct colours, one shared
// pointer per group at offsets 0x10 and 0x18 (each group is found twice),
// no names. They come before the lineup in the resolution's order.
void add_decoys(test::MemoryImage& image, std::size_t count) {
    const std::uint64_t first = kDecoyBase + 0x1000;
    image.add_region(kDecoyBase, 0x1000 + count * kDecoyStride + 0x1000);
    test::MemoryPatch patch;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint64_t slot = first + k * kDecoyStride;
        const auto i = static_cast<std::uint32_t>(k % 4);
        test::put_slot_fields(patch, slot, test::player_fields(i, i % 2, 1 + i));
        const std::uint64_t shared = kDecoyBase + (k / 4) * 8;  // zero bytes: no name there
        patch.u64(slot + 0x10, shared).u64(slot + 0x18, shared);
    }
    patch.apply(image);
}

TEST(SlotSearchLimits, ThousandsOfPlausibleRecordsStillAnchorTheLineup) {
    auto owned = std::make_unique<test::MemoryImage>();
    add_decoys(*owned, 4096);
    owned->add_region(kLineupBase, test::slot_group_bytes(4));
    test::SlotGroup lineup = test::build_slot_group(kLineupBase, {{test::player_fields(0, 0, 1), "Alice#1234"},
                                                                  {test::player_fields(1, 0, 2), "Bob#3456"},
                                                                  {test::player_fields(2, 1, 3), "Carol#2345"},
                                                                  {test::player_fields(3, 1, 4), "Dave#4567"}});
    lineup.patch.apply(*owned);
    GameClient client = test::image_client(std::move(owned));

    std::vector<std::uint64_t> hits = scan_regions_parallel(client, list_memory_regions(client, true));
    EXPECT_EQ(hits.size(), 4096u + 4u);
    std::optional<SlotAnchor> anchor = resolve_anchor(client, hits);
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->slot_addrs, lineup.slot_addrs);
    EXPECT_EQ(anchor->name_offset, test::GroupLayout{}.name_back_offset);

    // Without the lineup the largest, earliest decoy group wins: the first four.
    std::vector<std::uint64_t> decoys(hits.begin(), hits.end() - 4);
    anchor = resolve_anchor(client, decoys);
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->slot_addrs, std::vector<std::uint64_t>(decoys.begin(), decoys.begin() + 4));
    EXPECT_EQ(anchor->name_offset, 0u);
}

TEST(SlotSearchLimits, ThousandsOfGroupsAtOneOffsetComeByAscendingPointer) {
    // Pairs whose shared pointers, spread over the whole user range, rise and
    // fall in no order along memory.
    constexpr std::size_t kPairs = 5000;
    auto owned = std::make_unique<test::MemoryImage>();
    owned->add_region(kDecoyBase, 0x1000 + 2 * kPairs * kDecoyStride);
    test::MemoryPatch patch;
    std::vector<std::pair<std::uint64_t, SlotGroup>> expected;
    for (std::size_t k = 0; k < kPairs; ++k) {
        const std::uint64_t pointer = (k * 0x9E3779B97F4A7C15ull & kMaxUserPointer & ~std::uint64_t{0xFFFF}) + 0x10000;
        SlotGroup pair;
        for (std::uint32_t i = 0; i < 2; ++i) {
            const std::uint64_t slot = kDecoyBase + 0x1000 + (2 * k + i) * kDecoyStride;
            test::put_slot_fields(patch, slot, test::player_fields(i, i, 1 + i));
            patch.u64(slot + 0x10, pointer);
            pair.push_back(slot);
        }
        expected.emplace_back(pointer, pair);
    }
    patch.apply(*owned);
    GameClient client = test::image_client(std::move(owned));
    std::sort(expected.begin(), expected.end());
    std::vector<SlotGroup> in_order;
    for (const auto& [pointer, pair] : expected) in_order.push_back(pair);

    std::vector<std::uint64_t> hits = scan_regions_parallel(client, list_memory_regions(client, true));
    ASSERT_EQ(hits.size(), 2 * kPairs);
    EXPECT_EQ(find_slot_groups(client, hits), in_order);
}

// Memory in which every 16 bytes hold a record that passes the test:
// words 1 (race, slot state and colour of the records around), 0 (team and
// controller), 0, 0x41 (race choice).
std::vector<std::uint8_t> dense_records(std::size_t records) {
    std::vector<std::uint8_t> bytes(records * 16 + 64);
    for (std::size_t at = 0; at + 16 <= bytes.size(); at += 16) {
        bytes[at] = 1;
        bytes[at + 12] = 0x41;
    }
    return bytes;
}

TEST(SlotSearchLimits, TheHitsOfOneSearchStopAtTheCapWithOneLine) {
    auto owned = std::make_unique<test::MemoryImage>();
    owned->add_region(kDecoyBase, dense_records(kMaxSlotHits + 5000));
    GameClient client = test::image_client(std::move(owned));

    testing::internal::CaptureStdout();
    std::vector<std::uint64_t> hits = scan_regions_parallel(client, list_memory_regions(client, true));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(hits.size(), kMaxSlotHits);
    EXPECT_TRUE(std::is_sorted(hits.begin(), hits.end()));
    EXPECT_EQ(std::adjacent_find(hits.begin(), hits.end()), hits.end());
    EXPECT_EQ(out, "mem: slot search stopped at 131072 candidate records; this memory holds more than any game does\n");

    // Below the cap nothing is said.
    auto small = std::make_unique<test::MemoryImage>();
    small->add_region(kDecoyBase, dense_records(1000));
    GameClient small_client = test::image_client(std::move(small));
    testing::internal::CaptureStdout();
    EXPECT_EQ(scan_regions_parallel(small_client, list_memory_regions(small_client, true)).size(), 1000u + 1u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace tarvo
