// The shared sort orders: keys, directions and which of them keep equal
// elements in their order of arrival.
#include <gtest/gtest.h>

#include "mem/unitscan/sort_routines.h"

namespace tarvo {
namespace {

// Counts sort from high to low and equal counts fall back to the name, so "a" precedes "b" and the
// prefix "hfo" precedes "hfoo2". By name the comparison is bytewise, so "Orc" (0x4F) precedes
// "orc" (0x6F), and equal names fall back to the value, putting {"x", 1} before {"x", 2}.
TEST(SortRoutines, CodeCountOrders) {
    std::vector<CodeCount> counts = {{"b", 3}, {"a", 3}, {"c", 5}, {"hfoo2", 1}, {"hfo", 1}};
    sort_name_counts_by_count_desc(counts);
    EXPECT_EQ(counts, (std::vector<CodeCount>{{"c", 5}, {"a", 3}, {"b", 3}, {"hfo", 1}, {"hfoo2", 1}}));

    std::vector<CodeCount> values = {{"x", 2}, {"x", 1}, {"w", 9}, {"Orc", 1}, {"orc", 1}};
    sort_name_values_by_name(values);
    EXPECT_EQ(values, (std::vector<CodeCount>{{"Orc", 1}, {"orc", 1}, {"w", 9}, {"x", 1}, {"x", 2}}));

    // Bytewise: an accented letter's UTF-8 bytes sort after every ASCII letter.
    std::vector<CodeCount> accented = {{"\xC3\xA9t\xC3\xA9", 1}, {"zoo", 1}, {"ete", 1}};
    sort_name_values_by_name(accented);
    EXPECT_EQ(accented, (std::vector<CodeCount>{{"ete", 1}, {"zoo", 1}, {"\xC3\xA9t\xC3\xA9", 1}}));
}

// Each input holds pairs with equal keys in a known arrival order. The holders with count 9 must
// stay node 2 then node 4, and the players of colour 3 must stay address 0 then address 2. The two
// value-7 entries must keep count 1 ahead of count 0, which a tie-break on the count would
// reverse.
TEST(SortRoutines, StableOrdersKeepEqualElementsInArrivalOrder) {
    std::vector<RegistryHolder> holders = {{1, 0, 10, 5}, {2, 0, 11, 9}, {3, 0, 12, 5}, {4, 0, 13, 9}};
    sort_holders_by_count_desc(holders);
    std::vector<std::uint64_t> nodes;
    for (const RegistryHolder& holder : holders) nodes.push_back(holder.node);
    EXPECT_EQ(nodes, (std::vector<std::uint64_t>{2, 4, 1, 3}));

    std::vector<MemPlayer> players(4);
    const std::uint32_t colours[] = {3, 1, 3, 0};
    for (std::size_t i = 0; i < players.size(); ++i) {
        players[i].color = colours[i];
        players[i].addr = i;
    }
    sort_players_by_colour(players);
    std::vector<std::uint64_t> order;
    for (const MemPlayer& player : players) order.push_back(player.addr);
    EXPECT_EQ(order, (std::vector<std::uint64_t>{3, 1, 0, 2}));

    std::vector<ValueCount> counts = {{7, 1}, {2, 9}, {7, 0}, {0x80000000, 3}};
    sort_value_counts_by_value(counts);
    // 0x80000000 must sort last, so the values compare as unsigned.
    EXPECT_EQ(counts, (std::vector<ValueCount>{{2, 9}, {7, 1}, {7, 0}, {0x80000000, 3}}));

    std::vector<MemoryRegion> regions = {{0x3000, 1, true}, {0x1000, 2, false}, {0x3000, 3, false}};
    sort_regions_by_base(regions);
    // The two 0x3000 regions keep their arrival order even though their other fields differ.
    EXPECT_EQ(regions, (std::vector<MemoryRegion>{{0x1000, 2, false}, {0x3000, 1, true}, {0x3000, 3, false}}));
}

// The pair in the second and third fields is the primary key, and the offset only breaks ties. The
// change at offset 0x050 therefore lands fourth, behind the (1,0) change at 0x500.
TEST(SortRoutines, ModeChangesFlipsFirstThenByOffset) {
    std::vector<ModeChange> changes = {{0x500, 1, 0}, {0x100, 3, 2}, {0x300, 0, 1}, {0x050, 1, 4}, {0x200, 0, 1}};
    sort_mode_changes(changes);
    EXPECT_EQ(changes, (std::vector<ModeChange>{{0x200, 0, 1}, {0x300, 0, 1}, {0x500, 1, 0}, {0x050, 1, 4},
                                                {0x100, 3, 2}}));
}

// The reversed run of 21 values must come out as 1..21. The words check that 0x80000000 and
// 0xFFFFFFFF compare as unsigned, and empty or one-element inputs must pass through unchanged.
TEST(SortRoutines, NumbersAscendingAndTheSmallestLists) {
    std::vector<std::uint64_t> descending;
    for (std::uint64_t v = 21; v >= 1; --v) descending.push_back(v);
    sort_u64s(descending);
    for (std::size_t i = 0; i < descending.size(); ++i) EXPECT_EQ(descending[i], i + 1);

    std::vector<std::uint32_t> words = {0xFFFFFFFF, 0, 0x80000000, 1};
    sort_u32s(words);
    EXPECT_EQ(words, (std::vector<std::uint32_t>{0, 1, 0x80000000, 0xFFFFFFFF}));

    std::vector<ModeChange> none;
    sort_mode_changes(none);
    EXPECT_TRUE(none.empty());
    std::vector<ModeChange> one = {{0x10, 4, 3}};
    sort_mode_changes(one);
    EXPECT_EQ(one, (std::vector<ModeChange>{{0x10, 4, 3}}));
}

}  // namespace
}  // namespace tarvo
