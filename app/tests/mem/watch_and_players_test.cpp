/*
 * Exercises memory-reading helpers against a fake memory image. Watch candidates are u32 values
 * that are whole thousands up to 10800000, found at slot offsets where every counting slot agrees.
 * Player slots are decoded into MemPlayer records, and match format, team grouping, case-blind
 * name counting and the debug form are built from them. The image tests hand a MemoryImage to a
 * GameClient through image_client but keep a reference to it, so writes made after the move still
 * reach what the client reads.
 */
#include <gtest/gtest.h>

#include "mem/mod/player_slots.h"
#include "mem/mod/watch_candidates.h"
#include "support/memory_image.h"
#include "support/slot_scenario.h"

namespace tarvo {
namespace {

// Base of the one mapped region in each image, so an address such as 0x1000 lies outside it and
// reads nothing.
constexpr std::uint64_t kBase = 0x20000000;

TEST(WatchCandidates, ValuesAreWholeThousandsUpTo3Hours) {
    for (std::uint32_t yes : {1000u, 5000u, 10800000u}) EXPECT_TRUE(is_watch_value(yes)) << yes;
    // 1500 is not a whole thousand, and 10801000 is one step past 10800000, which is 3 * 3600 *
    // 1000.
    for (std::uint32_t no : {0u, 999u, 1500u, 10801000u, 0xFFFFFFFFu}) EXPECT_FALSE(is_watch_value(no)) << no;
}

TEST(WatchCandidates, OffsetsWhereAllCountingSlotsAgree) {
    auto owned = std::make_unique<test::MemoryImage>();
    owned->add_region(kBase, 0x3000);
    test::MemoryImage& image = *owned;
    GameClient client = test::image_client(std::move(owned));
    // The slots are 0x1000 apart inside the 0x3000-byte region, so the last slot plus offset 512
    // plus four bytes, 0x2304, is still readable.
    const std::vector<std::uint64_t> slots = {kBase + 0x100, kBase + 0x1100, kBase + 0x2100};
    // Offset 8: 5000, 5000 and 7 -> 5000. Offset 12: 5000 and 6000 -> none.
    // Offset 508: the last one looked at. Offset 512: beyond.
    for (std::uint64_t offset : {8u, 508u, 512u}) {
        // write_u32 returns the image, so the three writes chain.
        image.write_u32(slots[0] + offset, 5000).write_u32(slots[1] + offset, 5000).write_u32(slots[2] + offset, 7);
    }
    image.write_u32(slots[0] + 12, 5000).write_u32(slots[1] + 12, 6000);

    // The 7 fails is_watch_value and is dropped, leaving only the values that qualify.
    EXPECT_EQ(watch_values_at(client, slots, 8), (std::vector<std::uint32_t>{5000, 5000}));
    // Both values qualify on their own even though they differ; the disagreement only matters to
    // find_watch_candidates.
    EXPECT_EQ(watch_values_at(client, slots, 12), (std::vector<std::uint32_t>{5000, 6000}));
    // Each candidate pairs an offset with the value its slots share, listed by ascending offset;
    // offset 12 drops out because 5000 and 6000 disagree.
    EXPECT_EQ(find_watch_candidates(client, slots), (std::vector<WatchCandidate>{{8, 5000}, {508, 5000}}));
    // A slot that reads nothing there adds nothing.
    EXPECT_EQ(watch_values_at(client, {kBase + 0x100, 0x1000}, 8), (std::vector<std::uint32_t>{5000}));
}

// Race is fixed at 1 and every field not passed in keeps its default.
MemPlayer player(std::uint32_t color, std::uint32_t team, std::string name = "") {
    MemPlayer p;
    p.name = std::move(name);
    p.race = 1;
    p.color = color;
    p.team = team;
    return p;
}

TEST(PlayerSlots, MatchFormatFromTeamSizes) {
    struct Case {
        std::vector<std::uint32_t> teams;  // one entry per player
        const char* format;
    } cases[] = {
        {{0, 1}, "1v1"},
        {{0, 0, 1}, "2v1"},
        {{1, 1, 0}, "1v2"},  // the sizes follow the team numbers, not the player order
        {{0, 0, 1, 1}, "2v2"},
        {{0, 1, 2}, "FFA"},
        {{0, 0, 1, 1, 2}, "2v2v1"},
        {{0, 0, 1, 1, 2, 2}, "2v2v2"},
        {{3, 3}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        std::vector<MemPlayer> players;
        for (std::size_t i = 0; i < c.teams.size(); ++i) players.push_back(player(static_cast<std::uint32_t>(i), c.teams[i]));
        // Team sizes are listed by ascending team number: teams {1,1,0} give team 0 one player and
        // team 1 two, so the result is "1v2". Three one-player teams read as "FFA", while one team
        // alone or no players give "".
        EXPECT_EQ(match_format(players), c.format) << testing::PrintToString(c.teams);
    }
}

TEST(PlayerSlots, TeamsAscendingWithPlayersInListOrder) {
    std::vector<MemPlayer> players = {player(0, 5, "a"), player(1, 2, "b"), player(2, 5, "c"), player(3, 2, "d")};
    // Teams come back ascending by team number, and each team keeps its players in list order.
    std::vector<TeamPlayers> teams = group_players_by_team(players);
    ASSERT_EQ(teams.size(), 2u);
    EXPECT_EQ(teams[0].first, 2u);
    EXPECT_EQ(teams[0].second, (std::vector<MemPlayer>{players[1], players[3]}));
    EXPECT_EQ(teams[1].first, 5u);
    EXPECT_EQ(teams[1].second, (std::vector<MemPlayer>{players[0], players[2]}));
}

TEST(PlayerSlots, NameCountIgnoresAsciiCaseOnly) {
    std::vector<MemPlayer> lineup = {player(0, 0, "Foo#1234"), player(1, 1, "\xC3\x89lan#9")};
    EXPECT_EQ(count_names_ci(lineup, 0, "foo#1234"), 1u);
    // The middle argument is added to the number of matches: 1 plus one match gives 2, and a null
    // name adds nothing.
    EXPECT_EQ(count_names_ci(lineup, 1, "FOO#1234"), 2u);
    EXPECT_EQ(count_names_ci(lineup, 1, std::nullopt), 1u);
    EXPECT_EQ(count_names_ci(lineup, 0, "Foo#123"), 0u);
    // Only ASCII letters are folded, so names that differ in their non-ASCII bytes do not match.
    EXPECT_EQ(count_names_ci(lineup, 0, "\xC3\xA9lan#9"), 0u);  // not an ASCII letter
    EXPECT_EQ(count_names_ci(lineup, 0, "\xC3\x89LAN#9"), 1u);
}

TEST(PlayerSlots, ReadInColourOrderWithUnreadableNamesEmpty) {
    auto owned = std::make_unique<test::MemoryImage>();
    owned->add_region(kBase, test::slot_group_bytes(3));
    test::MemoryImage& image = *owned;
    GameClient client = test::image_client(std::move(owned));
    test::SlotGroup group = test::build_slot_group(kBase, {
                                                              {test::player_fields(3, 0, 1), "Three#3"},
                                                              {test::player_fields(0, 1, 2, true), ""},
                                                              {test::player_fields(1, 1, 4, false, true), "One#1", true},
                                                          });
    group.patch.apply(image);

    SlotAnchor anchor;
    anchor.slot_addrs = group.slot_addrs;
    // Each name is read at 0x208 past its slot's address.
    anchor.name_offset = 0x208;
    auto players = read_players(client, anchor);
    ASSERT_TRUE(players);
    ASSERT_EQ(players->size(), 3u);
    // Players come back sorted by colour, so the colour-0 slot, built second, comes first and
    // carries its own slot address.
    EXPECT_EQ((*players)[0], (MemPlayer{"", 2, 0, 1, 1, true, false, group.slot_addrs[1]}));
    EXPECT_EQ((*players)[1].color, 1u);
    // Its pointer is indirect and the anchor says direct: the text is the pointer cell's own bytes.
    EXPECT_NE((*players)[1].name, "One#1");
    EXPECT_TRUE((*players)[1].picked_random);
    EXPECT_EQ((*players)[2], (MemPlayer{"Three#3", 1, 3, 0, 1, false, false, group.slot_addrs[0]}));

    anchor.name_indirect = true;
    players = read_players(client, anchor);
    ASSERT_TRUE(players);
    EXPECT_EQ((*players)[1].name, "One#1");
    // Read as a pointer, the direct name's bytes lead to nothing readable, so that name comes back
    // empty instead of failing the read.
    EXPECT_EQ((*players)[2].name, "");

    // A name offset beyond the slot address reads no name but fails nothing.
    anchor.name_offset = kBase + 0x10000;
    EXPECT_TRUE(read_players(client, anchor));

    // One slot whose race now reads 5 fails the whole read; so does a lone slot.
    anchor.slot_addrs = {group.slot_addrs[0]};
    EXPECT_FALSE(read_players(client, anchor));
    anchor.slot_addrs = group.slot_addrs;
    image.write_u32(group.slot_addrs[2], 5);
    EXPECT_FALSE(read_players(client, anchor));
}

TEST(PlayerSlots, DebugForm) {
    // The quote inside the name is escaped with a backslash, and the fields print in declaration
    // order.
    MemPlayer p{"Foo\"#1", 4, 2, 1, 3, false, true, 4096};
    EXPECT_EQ(debug_form(p), "MemPlayer { name: \"Foo\\\"#1\", race: 4, color: 2, team: 1, slot_state: 3, is_ai: false, "
                             "picked_random: true, addr: 4096 }");
}

}  // namespace
}  // namespace tarvo
