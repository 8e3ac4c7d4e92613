// The slot search end to end: scans of a fake game and of memory images.
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "mem/mod/game_client.h"
#include "mem/mod/player_slots.h"
#include "mem/mod/slot_anchor.h"
#include "mem/mod/slot_scan.h"
#include "mem/mod/watch_candidates.h"
#include "support/fake_game.h"
#include "support/memory_image.h"
#include "support/slot_scenario.h"

namespace tarvo {
namespace {

using test::FakeGame;
using test::ScenarioSlot;

// Opens a real client on the fake game's process and throws with the open error if that fails, so
// a test stops with the reason.
GameClient open_fake(const FakeGame& game) {
    auto client = open_game_client(game.pid());
    if (!client) throw std::runtime_error(client.error());
    return std::move(client).value();
}

// The colours are written as 2, 0, 3, 1. Bob is a computer and Dave picked his race at random.
std::vector<ScenarioSlot> four_tagged_slots(bool indirect) {
    // Written out of colour order; teams 0 and 1 of two players each.
    return {
        {test::player_fields(2, 1, 3), "Carol#2345", indirect},
        {test::player_fields(0, 0, 1), "Alice#1234", indirect},
        {test::player_fields(3, 1, 4, false, true), "Dave#4567", indirect},
        {test::player_fields(1, 0, 2, true), "Bob#3456", indirect},
    };
}

// Records that almost pass share the match's pointer, with battle tags of their
// own; another group of tagged slots, larger than the match, repeats a colour.
test::MemoryPatch decoys(std::uint64_t base, std::uint64_t match_pointer, std::size_t& bytes_used) {
    // bytes_used returns the bytes both decoy groups take, so the caller can check they fit behind
    // the match.
    std::vector<ScenarioSlot> near_misses;
    for (const test::NearMiss& miss : test::near_miss_records()) {
        test::SlotFields fields = miss.fields;
        near_misses.push_back({fields, "Decoy#" + std::to_string(near_misses.size())});
    }
    test::SlotGroup sharing = test::build_slot_group(base, near_misses, {.shared_pointer = match_pointer});
    bytes_used = test::slot_group_bytes(near_misses.size());

    std::vector<ScenarioSlot> repeated;
    // Six tagged slots with colour 9 twice make a group larger than the match. The repeated colour
    // must reject it.
    for (std::uint32_t color : {8u, 9u, 10u, 11u, 12u, 9u}) repeated.push_back({test::player_fields(color, color % 2, 1), "Twin#9"});
    test::SlotGroup twins = test::build_slot_group(base + bytes_used, repeated);
    bytes_used += test::slot_group_bytes(repeated.size());
    // Both decoy groups come back as one patch, applied in a single step.
    return sharing.patch.append(twins.patch);
}

TEST(SlotScan, FourTaggedSlotsInTwoTeamsAnchorInAFakeGame) {
    for (bool indirect : {false, true}) {
        FakeGame game;
        const std::size_t block_bytes = 0x40000;
        const std::uint64_t block = game.allocate(block_bytes);
        test::SlotGroup match = test::build_slot_group(block, four_tagged_slots(indirect));
        match.patch.apply(game);
        std::size_t decoy_bytes = 0;
        // The decoys start right after the match's four slots and are given block as the match's
        // pointer.
        decoys(block + test::slot_group_bytes(4), block, decoy_bytes).apply(game);
        ASSERT_LE(test::slot_group_bytes(4) + decoy_bytes, block_bytes);
        GameClient client = open_fake(game);

        // rescan_for_anchor searches the client's memory by itself, so the decoys compete with the
        // match.
        auto anchor = rescan_for_anchor(client);
        ASSERT_TRUE(anchor);
        std::vector<std::uint64_t> expected = match.slot_addrs;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(anchor->slot_addrs, expected);
        EXPECT_EQ(anchor->name_offset, 0x208u);
        EXPECT_EQ(anchor->name_indirect, indirect);
        EXPECT_EQ(anchor->watched_offset, 0x20u);

        auto players = read_players(client, *anchor);
        ASSERT_TRUE(players);
        std::vector<std::string> names;
        std::vector<std::uint32_t> colors;
        for (const MemPlayer& player : *players) {
            names.push_back(player.name);
            colors.push_back(player.color);
        }
        // read_players returns players in colour order, not in written order. That puts Bob, the
        // computer, at index 1 and Dave, who picked at random, at index 3. The two teams of two
        // give "2v2".
        EXPECT_EQ(colors, (std::vector<std::uint32_t>{0, 1, 2, 3}));
        EXPECT_EQ(names, (std::vector<std::string>{"Alice#1234", "Bob#3456", "Carol#2345", "Dave#4567"}));
        EXPECT_TRUE((*players)[1].is_ai);
        EXPECT_TRUE((*players)[3].picked_random);
        EXPECT_EQ(match_format(*players), "2v2");

        // The watched counter rises while the match runs.
        EXPECT_EQ(watch_values_at(client, anchor->slot_addrs, 0x20), (std::vector<std::uint32_t>(4, 60000)));
        // Changing the counter in the running game shows in the next read, so watch_values_at
        // reads live memory each time.
        test::watch_value_patch(match.slot_addrs, 0x20, 61000).apply(game);
        EXPECT_EQ(watch_values_at(client, anchor->slot_addrs, 0x20), (std::vector<std::uint32_t>(4, 61000)));
        EXPECT_EQ(find_watch_candidates(client, anchor->slot_addrs), (std::vector<WatchCandidate>{{0x20, 61000}}));
    }
}

// The seam is the 1 MiB window boundary. seam + 8 has fields reaching back across it, seam - 8
// lies in the overlap, and block + 32 is never reported because position 32 of a window is not
// tested.
TEST(SlotScan, ScanOfAFakeGameFindsEachRecordOnceAcrossAWindowSeam) {
    FakeGame game;
    const std::uint64_t block = game.allocate(std::size_t{2} << 20);
    const std::uint64_t seam = block + (std::uint64_t{1} << 20);
    test::MemoryPatch patch;
    test::SlotFields fields = test::player_fields(4, 1, 2);
    test::put_slot_fields(patch, seam + 8, fields);   // its fields lie on both sides of the seam
    test::put_slot_fields(patch, seam - 8, fields);   // wholly inside the overlap of two windows
    test::put_slot_fields(patch, block + 32, fields);  // position 32 of the region's first window
    test::put_slot_fields(patch, block + 36, fields);
    patch.apply(game);
    GameClient client = open_fake(game);

    std::vector<MemoryRegion> regions = {{block, std::uint64_t{2} << 20, true}};
    // The hits come back ascending, with no record found twice despite the overlap.
    EXPECT_EQ(scan_regions_parallel(client, regions), (std::vector<std::uint64_t>{block + 36, seam - 8, seam + 8}));

    // The whole private memory holds them too.
    std::vector<std::uint64_t> all = scan_regions_parallel(client, list_memory_regions(client, true));
    for (std::uint64_t slot : {block + 36, seam - 8, seam + 8}) {
        EXPECT_EQ(std::count(all.begin(), all.end(), slot), 1) << std::hex << slot;
    }
}

TEST(SlotScan, LargeRegionsAreCutIntoOverlappingPieces) {
    const std::uint64_t mib = std::uint64_t{1} << 20;
    // With 1 MiB pieces and a 64-byte overlap, a 100-byte region stays whole, while 3 MiB + 10
    // becomes three pieces. Each piece starts 1 MiB after the last and is mib + 64 long, except
    // the final one at mib + 10.
    std::vector<MemoryRegion> pieces = cut_into_pieces({{0x100000, 100, true}, {0x10000000, 3 * mib + 10, true}}, mib, 64);
    EXPECT_EQ(pieces, (std::vector<MemoryRegion>{{0x100000, 100, true},
                                                 {0x10000000, mib + 64, true},
                                                 {0x10000000 + mib, mib + 64, true},
                                                 {0x10000000 + 2 * mib, mib + 10, true}}));
    // A region of exactly mib + 64 fits one piece with its overlap and is not cut. The third field
    // is carried through unchanged.
    EXPECT_EQ(cut_into_pieces({{0x10000000, mib + 64, false}}, mib, 64),
              (std::vector<MemoryRegion>{{0x10000000, mib + 64, false}}));

    // A record on any side of a cut of the parallel scan is found once; a
    // region of 20 MiB is scanned in three pieces.
    const std::uint64_t base = 0x40000000;
    // The deltas place the record before, on and after each cut between pieces, including offsets
    // 28 to 36 where its fields straddle the cut.
    for (std::int64_t delta : {-64, -8, 0, 8, 28, 32, 36, 64}) {
        auto image = std::make_unique<test::MemoryImage>();
        image->add_region(base, 20 * mib);
        test::MemoryPatch patch;
        std::vector<std::uint64_t> expected;
        for (std::uint64_t cut : {kScanPieceBytes, 2 * kScanPieceBytes}) {
            std::uint64_t slot = base + cut + static_cast<std::uint64_t>(delta);
            test::put_slot_fields(patch, slot, test::player_fields(1, 0, 1));
            expected.push_back(slot);
        }
        patch.apply(*image);
        GameClient client = test::image_client(std::move(image));
        EXPECT_EQ(scan_regions_parallel(client, {{base, 20 * mib, true}}), expected) << delta;
    }
}

TEST(SlotScan, UnreadableWindowsAndRegionsAreSkipped) {
    FakeGame game;
    const std::uint64_t block = game.allocate(0x3000);
    test::MemoryPatch patch;
    test::put_slot_fields(patch, block + 0x100, test::player_fields(1, 0, 1));
    test::put_slot_fields(patch, block + 0x2100, test::player_fields(2, 0, 1));
    patch.apply(game);
    // The last page becomes no-access, so block + 0x2100 cannot be read.
    game.protect(block + 0x2000, 0x1000, test::Protection::none);
    GameClient client = open_fake(game);
    // The listing leaves the no-access page out; a stale list that still names
    // it reads up to it.
    std::vector<std::uint64_t> hits = scan_regions_parallel(client, {{block, 0x3000, true}, {block + 0x2000, 0x1000, true}});
    EXPECT_EQ(hits, (std::vector<std::uint64_t>{block + 0x100}));
    // The live listing leaves the no-access page out, so the full scan finds block + 0x100 once
    // and block + 0x2100 not at all.
    std::vector<std::uint64_t> all = scan_regions_parallel(client, list_memory_regions(client, true));
    EXPECT_EQ(std::count(all.begin(), all.end(), block + 0x100), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), block + 0x2100), 0);
}

}  // namespace
}  // namespace tarvo
