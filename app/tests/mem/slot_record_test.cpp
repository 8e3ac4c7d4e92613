/*
 * Tests the record predicates is_plausible_slot and is_plausible_observer_slot, read_slot_record,
 * and the window scans scan_player_slots and scan_observer_slots. The predicate tests pass field
 * values directly, with boundary cases for each field. The read tests place records in a memory
 * image and check that a record is read whole or not at all. The scan tests build byte windows
 * with window_with, check the exact hit addresses, then compare the scans with a plain
 * per-position reference over random words.
 */
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "mem/mod/slot_record.h"
#include "support/memory_image.h"
#include "support/slot_scenario.h"

namespace tarvo {
namespace {

using test::SlotFields;

// The boundaries tested are: team 23 is a player, 24 and 0xFFFFFFFF are observers, and 25 is
// neither. Slot state 15 passes and 16 fails. Colour 28, controller 2, race 0 and race 5 fail. A
// race code that names a different race fails unless the race was picked at random.
TEST(SlotRecord, PlayerAndObserverTests) {
    struct Case {
        const char* what;
        SlotFields fields;
        bool player;
        bool observer;
    } cases[] = {
        {"human, own code", test::player_fields(0, 0, 1), true, false},
        {"each race with its code", test::player_fields(27, 23, 3), true, false},
        {"night elf", test::player_fields(3, 1, 4), true, false},
        {"race 2 with the code of race 1", {.race_choice = 0x41, .race = 2}, false, false},
        {"race 2 picked at random", test::player_fields(1, 1, 2, false, true), true, false},
        {"computer", test::player_fields(1, 1, 2, true), true, false},
        {"team 23", test::player_fields(1, 23, 2), true, false},
        {"team 24", test::observer_fields(1, 24), false, true},
        {"team -1", test::observer_fields(1, 0xFFFFFFFF), false, true},
        {"team 25", test::observer_fields(1, 25), false, false},
        {"slot state 15", {.slot_state = 15}, true, false},
        {"slot state 16", {.slot_state = 16}, false, false},
        {"controller 2", {.controller = 2}, false, false},
        {"colour 28", {.color = 28}, false, false},
        {"race 0", {.race_choice = 0x60, .race = 0}, false, false},
        {"race 5", {.race_choice = 0x60, .race = 5}, false, false},
    };
    for (const Case& c : cases) {
        const SlotFields& f = c.fields;
        // Arguments go race, race choice, team, slot state, controller, colour. The reference
        // below reads them at byte offsets 0, -4, -12, -16, -28 and -32 from the slot address.
        EXPECT_EQ(is_plausible_slot(f.race, f.race_choice, f.team, f.slot_state, f.controller, f.color), c.player)
            << c.what;
        EXPECT_EQ(is_plausible_observer_slot(f.race, f.race_choice, f.team, f.slot_state, f.controller, f.color),
                  c.observer)
            << c.what;
    }
    // Every near-miss record must fail the player test. Some of them pass the observer test, as
    // WindowScanTestsPositionsFrom36 shows.
    for (const test::NearMiss& miss : test::near_miss_records()) {
        const SlotFields& f = miss.fields;
        EXPECT_FALSE(is_plausible_slot(f.race, f.race_choice, f.team, f.slot_state, f.controller, f.color))
            << miss.what;
    }
}

TEST(SlotRecord, ReadsEveryFieldOrNothing) {
    auto image = std::make_unique<test::MemoryImage>();
    image->add_region(0x10000, 0x1000);
    test::MemoryPatch patch;
    SlotFields random_orc = test::player_fields(7, 1, 2, true, true);
    random_orc.slot_state = 2;
    test::put_slot_fields(patch, 0x10100, random_orc);
    test::put_slot_fields(patch, 0x10200, {.color = 3, .race = 5});
    patch.apply(*image);
    test::MemoryImage* memory = image.get();
    GameClient client = test::image_client(std::move(image));

    // The random computer record is read back whole. Its name is empty and its address is the slot
    // address passed in.
    auto player = read_slot_record(client, 0x10100);
    ASSERT_TRUE(player);
    EXPECT_EQ(*player, (MemPlayer{"", 2, 7, 1, 2, true, true, 0x10100}));

    EXPECT_FALSE(read_slot_record(client, 0x10200));  // race 5
    EXPECT_FALSE(read_slot_record(client, 0x10020));  // colour before the region
    // An address below 32 would put the colour field below address zero.
    EXPECT_FALSE(read_slot_record(client, 31));       // below 32
    // The record is read at once from its colour field: a failed or short read
    // of it leaves some field unread.
    memory->limit_read(0x10100 - 32, 20);  // ends before the slot state
    EXPECT_FALSE(read_slot_record(client, 0x10100));
    memory->fail_read(0x10100 - 32);
    EXPECT_FALSE(read_slot_record(client, 0x10100));
}

// Runs one scan over bytes taken as starting at 0x40000, so hits come back as absolute addresses.
std::vector<std::uint64_t> scan(std::vector<std::uint8_t> bytes, bool observer = false) {
    std::vector<std::uint64_t> hits;
    if (observer) {
        scan_observer_slots(0x40000, bytes, hits);
    } else {
        scan_player_slots(0x40000, bytes, hits);
    }
    return hits;
}

// A window of `size` bytes with the records placed at window offsets.
std::vector<std::uint8_t> window_with(std::size_t size, const std::vector<std::pair<std::size_t, SlotFields>>& records) {
    // The records go through a MemoryImage so they get the same layout that put_slot_fields gives
    // in process memory, then the bytes are copied out as a window.
    test::MemoryImage image;
    image.add_region(0x40000, size);
    test::MemoryPatch patch;
    for (const auto& [offset, fields] : records) test::put_slot_fields(patch, 0x40000 + offset, fields);
    patch.apply(image);
    std::vector<std::uint8_t> bytes(size);
    image.read(0x40000, bytes);
    return bytes;
}

// Hit 0x40024 is offset 36 and 0x4007c is offset 124, the last 4 bytes of a 128-byte window. A
// window of 39 bytes cannot hold the 4 bytes at 36, while 40 can.
TEST(SlotRecord, WindowScanTestsPositionsFrom36) {
    SlotFields player = test::player_fields(1, 0, 3);
    // Position 32 is not tested, 36 is; the last position needs its 4 bytes.
    EXPECT_EQ(scan(window_with(128, {{32, player}})), (std::vector<std::uint64_t>{}));
    EXPECT_EQ(scan(window_with(128, {{36, player}, {124, player}})), (std::vector<std::uint64_t>{0x40024, 0x4007c}));
    std::vector<std::uint8_t> short_window = window_with(128, {{36, player}});
    short_window.resize(39);
    EXPECT_EQ(scan(short_window), (std::vector<std::uint64_t>{}));
    short_window = window_with(128, {{36, player}});
    short_window.resize(40);
    EXPECT_EQ(scan(short_window), (std::vector<std::uint64_t>{0x40024}));

    // Near misses are never hits; observers only in the observer scan.
    std::vector<std::pair<std::size_t, SlotFields>> records;
    // Each near miss sits 64 bytes after the previous one, starting at 64, followed by two
    // observers and one player.
    std::size_t offset = 64;
    for (const test::NearMiss& miss : test::near_miss_records()) {
        records.push_back({offset, miss.fields});
        offset += 64;
    }
    records.push_back({offset, test::observer_fields(2, 24)});
    records.push_back({offset + 64, test::observer_fields(3, 0xFFFFFFFF)});
    records.push_back({offset + 128, player});
    std::vector<std::uint8_t> bytes = window_with(offset + 256, records);
    EXPECT_EQ(scan(bytes), (std::vector<std::uint64_t>{0x40000 + offset + 128}));
    // Two near misses are the observer teams themselves.
    EXPECT_EQ(scan(bytes, true), (std::vector<std::uint64_t>{0x40000 + 5 * 64, 0x40000 + 6 * 64, 0x40000 + offset,
                                                             0x40000 + offset + 64}));
}

// The scan's fast first test must not change what is found: compare it with
// the record test at every position, over words drawn mostly from the values
// the fields accept, in windows of every length around the 64-byte blocks.
TEST(SlotRecord, WindowScanAgreesWithTheRecordTestAtEveryPosition) {
    // The fixed seed makes the same 4096 words on every run, so a failure can be reproduced.
    std::mt19937 random(11);
    const std::uint32_t values[] = {0,    1,    2,    3,    4,    5,    23,   24,   27,   28,         0x40, 0x41,
                                    0x42, 0x44, 0x45, 0x48, 0x4F, 0x50, 0x60, 0x61, 0x6F, 0xFFFFFFFF, 0x1001};
    std::vector<std::uint32_t> words(4096);
    for (std::uint32_t& word : words) word = values[random() % std::size(values)];
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(words.data());

    auto reference = [&](std::size_t length, bool observer) {
        std::vector<std::uint64_t> hits;
        auto at = [&](std::size_t offset) {
            std::uint32_t v;
            std::memcpy(&v, bytes + offset, 4);
            return v;
        };
        // The reference tests each 4-byte step from 36 through length - 4, only when at least 40
        // bytes exist, taking each field at its fixed negative offset.
        for (std::size_t p = 36; length >= 40 && p + 4 <= length; p += 4) {
            auto test = observer ? is_plausible_observer_slot : is_plausible_slot;
            if (test(at(p), at(p - 4), at(p - 12), at(p - 16), at(p - 28), at(p - 32))) hits.push_back(0x40000 + p);
        }
        return hits;
    };
    std::size_t total = 0;
    // The lengths cover 36 (no position at all), 40 (one), and pairs one short of and exactly at
    // 36 plus a multiple of 64: 100 = 36 + 64 and 164 = 36 + 128. The whole buffer and one byte
    // less are tested as well.
    for (std::size_t length : {std::size_t{36}, std::size_t{40}, std::size_t{99}, std::size_t{100}, std::size_t{163},
                               std::size_t{164}, std::size_t{1000}, words.size() * 4 - 1, words.size() * 4}) {
        std::vector<std::uint8_t> window(bytes, bytes + length);
        EXPECT_EQ(scan(window), reference(length, false)) << length;
        EXPECT_EQ(scan(window, true), reference(length, true)) << length;
        total += reference(length, false).size();
    }
    // A nonzero total shows the random words produced real hits, so the comparisons are not empty
    // on both sides.
    EXPECT_GT(total, 0u);  // the words do hold records
}

}  // namespace
}  // namespace tarvo
