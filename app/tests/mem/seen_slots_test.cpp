// What the slot scan keeps of each hit from its window must be what reads of
// the hit give: the resolution takes it in their place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "mem/mod/name_candidates.h"
#include "mem/mod/process_read.h"
#include "mem/mod/seen_slots.h"
#include "mem/mod/slot_anchor.h"
#include "mem/mod/slot_groups.h"
#include "mem/mod/slot_record.h"
#include "mem/mod/slot_scan.h"
#include "support/memory_image.h"
#include "support/slot_scenario.h"

namespace tarvo {
namespace {

constexpr std::uint64_t kRegion = 0x10000000;
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
// Where the scan's windows of the region start and end.
constexpr std::uint64_t window_start(std::uint64_t k) { return kRegion + k * (kMiB - 64); }
constexpr std::uint64_t window_end(std::uint64_t k) { return window_start(k) + kMiB; }

// The user pointers among the 63 words after the slot, read.
std::vector<std::uint64_t> group_words_read(const GameClient& client, std::uint64_t slot) {
    std::vector<std::uint64_t> words;
    auto bytes = read_process_bytes(client, slot + kFirstGroupOffset, kLastGroupOffset);
    if (!bytes) return words;
    for (std::size_t o = 0; o * 8 < bytes->size(); ++o) {
        std::uint64_t value;
        std::memcpy(&value, bytes->data() + o * 8, sizeof value);
        if (is_user_pointer(value)) words.push_back(seen_word(o, value));
    }
    return words;
}

TEST(SeenSlots, WhatTheScanKeepsIsWhatReadsGiveOnEitherSideOfWindowSeams) {
    auto owned = std::make_unique<test::MemoryImage>();
    owned->add_region(kRegion, 5 * kMiB);
    test::MemoryImage& image = *owned;
    GameClient client = test::image_client(std::move(owned));

    // Pairs of slots whose first slot lies: well inside the first window; just
    // past the first seam, its name words before the second window; just before
    // the second window's end, its group words past it; inside the overlap of
    // the third seam, in two windows. Every other pair has indirect names.
    const std::uint64_t inside = kRegion + 0x10000;
    const std::uint64_t names_cut = window_end(0) + 0x100;
    const std::uint64_t words_cut = window_end(1) - 0x100;
    const std::uint64_t in_overlap = window_end(2) - 16;
    std::vector<std::uint64_t> first_slots = {inside, names_cut, words_cut, in_overlap};
    for (std::size_t g = 0; g < first_slots.size(); ++g) {
        const auto n = static_cast<std::uint32_t>(g);
        const bool indirect = g % 2 == 1;
        test::build_slot_group(first_slots[g] - test::kSlotInArea,
                               {{test::player_fields(0, 0, 1), "Tag#" + std::to_string(2 * n), indirect},
                                {test::player_fields(1, 1, 2), "Tag#" + std::to_string(2 * n + 1), indirect}},
                               {.shared_pointer = 0x20000000 + n * 0x100})
            .patch.apply(image);
    }
    // A word that points outside all memory, and one into it that leads to no name.
    image.write_u64(inside - 0x300, 0x7f0000000000).write_u64(inside - 0x308, kRegion + 0x4000);

    const ReadableAddresses readable(client);
    SeenSlots seen = scan_seen_slots(client, {{kRegion, 5 * kMiB, true}}, readable);
    ASSERT_EQ(seen.slots.size(), 8u);
    NameTargets targets(client, &readable);
    for (const SeenSlot& entry : seen.slots) {
        SCOPED_TRACE(testing::Message() << std::hex << entry.slot);
        auto record = read_slot_record(client, entry.slot);
        ASSERT_TRUE(record);
        EXPECT_EQ(entry.color, static_cast<int>(record->color));
        EXPECT_EQ(entry.occupied, record->slot_state != 0);
        if (entry.group_words_seen) {
            auto words = seen.group_words(entry);
            EXPECT_EQ(std::vector<std::uint64_t>(words.begin(), words.end()), group_words_read(client, entry.slot));
        }
        if (entry.name_words_seen) {
            EXPECT_EQ(seen_name_pointer_candidates(seen, entry, targets), name_pointer_candidates(entry.slot, targets));
        }
    }
    auto at = [&](std::uint64_t slot) {
        const SeenSlot* entry = seen.find(slot);
        EXPECT_TRUE(entry) << std::hex << slot;
        return entry ? *entry : SeenSlot{};
    };
    EXPECT_TRUE(at(inside).group_words_seen && at(inside).name_words_seen);
    EXPECT_TRUE(at(names_cut).group_words_seen && !at(names_cut).name_words_seen);
    EXPECT_TRUE(!at(words_cut).group_words_seen && at(words_cut).name_words_seen);
    EXPECT_TRUE(at(in_overlap).group_words_seen || at(in_overlap).name_words_seen);
    EXPECT_EQ(at(inside).name_word_count, 2u) << "the name pointer and the word into memory";

    // The resolution gives what it gives from reads alone.
    const std::vector<std::uint64_t> hits = seen.addresses();
    EXPECT_EQ(find_slot_groups(client, seen), find_slot_groups(client, hits));
    EXPECT_EQ(find_slot_groups(client, seen).size(), 4u);
    std::optional<SlotAnchor> from_seen = resolve_anchor(client, seen, readable);
    ASSERT_TRUE(from_seen);
    EXPECT_EQ(from_seen, resolve_anchor(client, hits));
    EXPECT_EQ(from_seen->name_offset, test::GroupLayout{}.name_back_offset);
}

TEST(SeenSlots, PastTheWordBudgetOnlyTheRecordIsKept) {
    auto owned = std::make_unique<test::MemoryImage>();
    owned->add_region(kRegion, 0x4000);
    test::MemoryImage& image = *owned;
    GameClient client = test::image_client(std::move(owned));
    const std::uint64_t slot = kRegion + 0x2000;
    test::MemoryPatch patch;
    test::put_slot_fields(patch, slot, test::player_fields(3, 1, 2));
    patch.u64(slot + 0x28, 0x123456789).u64(slot - 0x100, kRegion + 8);
    patch.apply(image);
    auto bytes = read_process_bytes(client, kRegion, 0x4000);
    ASSERT_TRUE(bytes);
    const ReadableAddresses readable(client);
    const std::size_t name_word = (slot - 0x100 - name_window(slot).base) / 8;

    for (std::size_t budget : {std::size_t{0}, std::size_t{1000}}) {
        std::vector<SeenSlot> slots;
        std::vector<std::uint64_t> words;
        keep_seen_slot(kRegion, *bytes, slot, readable, budget, slots, words);
        ASSERT_EQ(slots.size(), 1u);
        EXPECT_EQ(slots[0].color, 3);
        EXPECT_TRUE(slots[0].occupied);
        const bool kept = budget > 0;
        EXPECT_EQ(slots[0].group_words_seen, kept) << budget;
        EXPECT_EQ(slots[0].name_words_seen, kept) << budget;
        const std::vector<std::uint64_t> expected = {seen_word(4, 0x123456789), seen_word(name_word, kRegion + 8)};
        EXPECT_EQ(words, kept ? expected : std::vector<std::uint64_t>{}) << budget;
    }
}

}  // namespace
}  // namespace tarvo
