/*
 * Tests turning a LiveState into PlayerRow lists from two sources: the game's lineup, through
 * player_rows_from_lineup, and the observer slots, through player_rows_from_shm. Lineup rows get
 * race text from the race number and the random flag, a rating from the ongoing match by battle
 * tag, and an army only when the playing user may see it. Slot rows use their own race table and
 * find an army through a lineup player with the same name regardless of case. Their ratings are
 * found by containment, so a partial name can still be rated.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mem/watch/player_rows.h"

namespace tarvo {
namespace {

// Every lineup player gets slot state 1; the tests never vary it.
MemPlayer lineup_player(std::string name, std::uint32_t race, std::uint32_t team, std::uint32_t color,
                        bool picked_random = false, bool ai = false) {
    MemPlayer p;
    p.name = std::move(name);
    p.race = race;
    p.team = team;
    p.color = color;
    p.picked_random = picked_random;
    p.is_ai = ai;
    p.slot_state = 1;
    return p;
}

PlayerArmy army_with_gold(std::uint32_t color, std::uint32_t gold) {
    PlayerArmy army;
    army.color = color;
    army.gold = gold;
    return army;
}

MatchPlayer rated(std::string tag, double mmr) {
    MatchPlayer p;
    p.battleTag = std::move(tag);
    p.currentMmr = mmr;
    return p;
}

// A two-player match between Alice (colour 0) and Bob (colour 1), both with
// armies and ratings, as the user Alice plays it.
LiveState alice_playing_bob() {
    LiveState state;
    state.battle_tag = "Alice#1";
    state.game_snapshot.in_game = true;
    state.game_snapshot.players = {lineup_player("Alice#1", 1, 0, 0),
                                   lineup_player("Bob#2", 3, 1, 1, /*picked_random=*/true)};
    state.game_snapshot.armies = {army_with_gold(0, 100), army_with_gold(1, 200)};
    Match match;
    // Ratings come from these match entries, found by battle tag.
    match.teams.push_back(MatchTeam{{rated("Alice#1", 1600)}});
    match.teams.push_back(MatchTeam{{rated("Bob#2", 1500)}});
    state.ongoing_match = match;
    return state;
}

// Races 1 to 4 are named and 0, 5 and 8 fall to "Other"; a random pick shows "Random" while
// race_number keeps the real code (2).
TEST(PlayerRowsFromLineup, RaceTextForEveryRaceCode) {
    struct Case {
        std::uint32_t race;
        bool picked_random;
        const char* text;
    };
    const std::vector<Case> cases = {
        {1, false, "Human"}, {2, false, "Orc"},   {3, false, "Undead"}, {4, false, "Night Elf"},
        {0, false, "Other"}, {5, false, "Other"}, {8, false, "Other"},  {2, true, "Random"},
    };
    for (const Case& c : cases) {
        LiveState state;
        state.game_snapshot.players = {lineup_player("P", c.race, 0, 0, c.picked_random)};
        const std::vector<PlayerRow> rows = player_rows_from_lineup(state);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].race, c.text) << c.race << " random " << c.picked_random;
        EXPECT_EQ(rows[0].race_number, c.race);
    }
}

TEST(PlayerRowsFromLineup, CopiesThePlayerRatesItAndHidesTheOpponentsArmy) {
    const LiveState state = alice_playing_bob();
    const std::vector<PlayerRow> rows = player_rows_from_lineup(state);
    ASSERT_EQ(rows.size(), 2u);

    EXPECT_EQ(rows[0].name, "Alice#1");
    EXPECT_EQ(rows[0].race, "Human");
    // Taken from Alice's entry in the ongoing match.
    EXPECT_EQ(rows[0].rating, 1600.0);
    EXPECT_EQ(rows[0].army, army_with_gold(0, 100));
    EXPECT_EQ(rows[0].team, 0u);
    EXPECT_EQ(rows[0].color, 0u);

    EXPECT_EQ(rows[1].name, "Bob#2");
    EXPECT_EQ(rows[1].race, "Random");
    EXPECT_TRUE(rows[1].picked_random);
    EXPECT_EQ(rows[1].race_number, 3u);
    EXPECT_EQ(rows[1].rating, 1500.0);
    EXPECT_EQ(rows[1].army, std::nullopt);  // a playing user never sees the opponent's army
    EXPECT_EQ(rows[1].team, 1u);
    EXPECT_EQ(rows[1].color, 1u);
}

// The nameless AI player gets no rating even with a match present; after the match is cleared, no
// row is rated.
TEST(PlayerRowsFromLineup, NoRatingWithoutAnOngoingMatchOrForAnEmptyName) {
    LiveState state = alice_playing_bob();
    state.game_snapshot.players.push_back(lineup_player("", 1, 1, 2, false, /*ai=*/true));
    std::vector<PlayerRow> rows = player_rows_from_lineup(state);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].rating, std::nullopt);
    EXPECT_TRUE(rows[2].is_ai);

    state.ongoing_match.reset();
    rows = player_rows_from_lineup(state);
    for (const PlayerRow& row : rows) EXPECT_EQ(row.rating, std::nullopt) << row.name;
}

TEST(PlayerRowsFromShm, SlotsWithRaceTextRatingAndTheSameNamedPlayersArmy) {
    LiveState state = alice_playing_bob();
    state.shm_snapshot.in_game = true;
    // Slot races here map through the slot table: 8 is "Creep" and 5 is "Demon", where the lineup
    // table gives "Other" for both.
    state.shm_snapshot.slots = {ShmSlot{"bob#2", 8, 1}, ShmSlot{"ALICE#1", 5, 1}, ShmSlot{"Carol#3", 9, 1},
                                ShmSlot{"Bob#", 2, 1}};
    const std::vector<PlayerRow> rows = player_rows_from_shm(state);
    ASSERT_EQ(rows.size(), 4u);

    // Bob's army is shown although the user plays: slot rows skip the visibility rule.
    EXPECT_EQ(rows[0].name, "bob#2");
    EXPECT_EQ(rows[0].race, "Creep");
    EXPECT_EQ(rows[0].race_number, 8u);
    EXPECT_EQ(rows[0].army, army_with_gold(1, 200));
    // "bob#2" is rated from "Bob#2", so rating lookup ignores case too.
    EXPECT_EQ(rows[0].rating, 1500.0);

    EXPECT_EQ(rows[1].race, "Demon");
    EXPECT_EQ(rows[1].army, army_with_gold(0, 100));
    EXPECT_EQ(rows[1].rating, 1600.0);

    EXPECT_EQ(rows[2].race, "Other");
    // Carol is in neither the lineup nor the match, so she gets neither an army nor a rating.
    EXPECT_EQ(rows[2].army, std::nullopt);
    EXPECT_EQ(rows[2].rating, std::nullopt);

    // A prefix of a lineup name is not that player: no army; its rating comes by containment.
    EXPECT_EQ(rows[3].race, "Orc");
    EXPECT_EQ(rows[3].army, std::nullopt);
    EXPECT_EQ(rows[3].rating, 1500.0);

    for (const PlayerRow& row : rows) {
        // Slot rows leave team, colour and both flags at their defaults, whatever the slot's third
        // field holds.
        EXPECT_EQ(row.team, 0u);
        EXPECT_EQ(row.color, 0u);
        EXPECT_FALSE(row.picked_random);
        EXPECT_FALSE(row.is_ai);
    }
}

}  // namespace
}  // namespace tarvo
