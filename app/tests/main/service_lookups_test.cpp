/*
 * Tests the service lookups: which stats row stands for a player, which lineup players still need
 * a lookup, which match results belong to a player, and how ResolutionOrder ranks game rows to try
 * and sizes the next fetch. Small builders make rows, players and matches, so each case shows only
 * the fields it depends on.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "main/resolution_order.h"
#include "main/service_lookups.h"
#include "support/mem_players.h"

namespace tarvo {
namespace {

using Count = std::optional<std::uint32_t>;

// Counts are optional so cases can leave wins or losses absent; mmr is set to a distinct number
// that identifies which row was chosen.
GameModeStats row(Count mode, Count race, Count wins, Count losses, double mmr) {
    GameModeStats stats;
    stats.gameMode = mode;
    stats.race = race;
    stats.wins = wins;
    stats.losses = losses;
    stats.mmr = mmr;
    return stats;
}

TEST(ChooseStatsRow, RaceFirstThenMostGamesThenTheLaterRow) {
    struct Case {
        const char* name;
        std::vector<GameModeStats> rows;
        std::optional<std::uint32_t> race;
        std::optional<double> chosen_mmr;
    };
    // Only mode 1 rows are eligible. In the "absent counts as 0" case, the first row has 0+9=9
    // games and the second 4+4=8, so mmr 1 wins. In the tie case the games are 5, 5 and 4, and the
    // later of the two fives gives mmr 2.
    const Case cases[] = {
        {"the race's row, though others have more games",
         {row(1, 1, 50, 50, 1), row(1, 2, 1, 0, 2), row(1, 2, 9, 9, 3)}, 2, 2},
        {"no row of the race: the most games", {row(1, 1, 5, 5, 1), row(1, 3, 8, 3, 2)}, 4, 2},
        {"the race only in another mode", {row(2, 4, 1, 1, 1), row(1, 1, 1, 0, 2)}, 4, 2},
        {"no race: the most games, absent counts as 0", {row(1, 2, std::nullopt, 9, 1), row(1, 1, 4, 4, 2)},
         std::nullopt, 1},
        {"a tie goes to the later row", {row(1, 1, 3, 2, 1), row(1, 2, 2, 3, 2), row(1, 4, 0, 4, 3)}, std::nullopt,
         2},
        {"a row without a race never matches a race", {row(1, std::nullopt, 1, 0, 1), row(1, 3, 0, 0, 2)}, 2, 1},
        {"no row of mode 1", {row(2, 1, 5, 5, 1), row(std::nullopt, 1, 5, 5, 2)}, 1, std::nullopt},
        {"no rows", {}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<GameModeStats> chosen = choose_stats_row(c.rows, c.race);
        // Comparing as optionals lets an empty result match an expected nullopt.
        EXPECT_EQ(chosen ? chosen->mmr : std::nullopt, c.chosen_mmr) << c.name;
    }
}

MemPlayer player(std::string name, std::uint32_t race, bool random = false, bool ai = false) {
    MemPlayer p = test::lineup_player(std::move(name), 0, 0, race);
    p.picked_random = random;
    p.is_ai = ai;
    return p;
}

TEST(PlayersToLookUp, NamedHumansNotYetKnownInLineupOrder) {
    // Expected: Known#1 is already known, the unnamed player and the AI are dropped, and known#1
    // stays because the map key differs in case. Rand#2 picked random, so its race is looked up as
    // nullopt.
    std::vector<MemPlayer> lineup = {player("Known#1", 1),  player("Rand#2", 3, true), player("", 2),
                                     player("Computer", 4, false, true), player("known#1", 2), player("Orc#3", 2)};
    std::map<std::string, GameModeStats> known = {{"Known#1", {}}};
    EXPECT_EQ(players_to_look_up(lineup, known),
              (std::vector<PlayerLookup>{{"Rand#2", std::nullopt}, {"known#1", 2}, {"Orc#3", 2}}));
}

Match match_with(std::optional<bool> me_won, std::string me = "Me#1") {
    MatchPlayer mine;
    mine.battleTag = std::move(me);
    mine.won = me_won;
    MatchPlayer other;
    other.battleTag = "Other#2";
    Match match;
    // The player sits in the second team, so the search has to look beyond the first team.
    match.teams = {MatchTeam{{other}}, MatchTeam{{mine}}};
    return match;
}

TEST(MatchResultsFor, KnownFlagsOfThePlayerInMatchOrder) {
    std::vector<Match> matches = {match_with(true), match_with(std::nullopt), match_with(false, "ME#1"),
                                  match_with(true, "Someone#3"), match_with(false)};
    // The tag matches "Me#1" and "ME#1" regardless of case; the match with an unknown result and
    // the one without the player add nothing.
    EXPECT_EQ(match_results_for(matches, "me#1"), (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(match_results_for({}, "me#1").empty());
}

GameRow game(std::int64_t id) {
    GameRow row;
    row.id = id;
    return row;
}

std::vector<std::int64_t> ids(const std::vector<GameRow>& rows) {
    std::vector<std::int64_t> out;
    for (const GameRow& row : rows) out.push_back(row.id);
    return out;
}

TEST(ResolutionOrder, UntriedRowsFirstThenTheLeastRecentlyTried) {
    ResolutionOrder order;
    // The limit here grows by one per tried row: 5 with none tried, 10 after five.
    EXPECT_EQ(order.fetch_limit(), 5u);
    EXPECT_EQ(ids(order.order({game(9), game(8), game(7), game(6), game(5)})),
              (std::vector<std::int64_t>{9, 8, 7, 6, 5}));
    for (std::int64_t id : {9, 8, 7, 6, 5}) order.tried_without_result(id);
    EXPECT_EQ(order.fetch_limit(), 10u);

    // Newest first among the untried; then 9 .. 5 in the order they were tried.
    EXPECT_EQ(ids(order.order({game(9), game(8), game(7), game(6), game(5), game(4), game(3)})),
              (std::vector<std::int64_t>{4, 3, 9, 8, 7, 6, 5}));
    order.resolved(4);
    for (std::int64_t id : {3, 9, 8}) order.tried_without_result(id);
    // All rows are tried by now: 7, 6 and 5 come first as the oldest tries, then 3, then 9 and 8,
    // which were retried last.
    EXPECT_EQ(ids(order.order({game(9), game(8), game(7), game(6), game(5), game(3)})),
              (std::vector<std::int64_t>{7, 6, 5, 3, 9, 8}));

    // A complete list (shorter than the limit) forgets rows no longer listed.
    EXPECT_EQ(order.fetch_limit(), 11u);
    // Two rows is fewer than the limit of 11, so 8, 7, 6 and 3 are dropped and the limit becomes 5
    // plus the two still tried.
    EXPECT_EQ(ids(order.order({game(9), game(5)})), (std::vector<std::int64_t>{5, 9}));
    EXPECT_EQ(order.fetch_limit(), 7u);
}

TEST(ResolutionOrder, AFullListForgetsNothing) {
    ResolutionOrder order;
    for (std::int64_t id : {1, 2, 3, 4, 5, 6}) order.tried_without_result(id);
    // Eleven rows fetched: the list may be cut, so rows 1 to 6 are kept.
    std::vector<GameRow> rows;
    // Eleven rows equals the limit, so the list may have been cut; all six tries are kept and the
    // limit stays at 11.
    for (std::int64_t id = 20; id > 9; --id) rows.push_back(game(id));
    order.order(rows);
    EXPECT_EQ(order.fetch_limit(), 11u);
}

}  // namespace
}  // namespace tarvo
