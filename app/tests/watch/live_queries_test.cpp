/*
 * Tests the queries that read the game snapshot, shared-memory snapshot and ongoing match held in
 * a LiveState. They cover realm detection, whether the user is observing, opponent and matchup
 * names, which armies are visible, the Elo win estimate and the rating lookup by tag. Helpers
 * build lineups, matches and shown rows with only the fields each case needs. with_game places a
 * poll in a copy of the state, so each query sees one consistent state.
 */
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mem/watch/live_queries.h"

namespace tarvo {
namespace {

// Race and slot_state are fixed at 1, so the cases vary only name, team, colour and the computer
// flag.
MemPlayer player(std::string name, std::uint32_t team, std::uint32_t color, bool ai = false) {
    MemPlayer p;
    p.name = std::move(name);
    p.team = team;
    p.color = color;
    p.is_ai = ai;
    p.race = 1;
    p.slot_state = 1;
    return p;
}

// An ongoing-match player whose ratings stay unset unless passed.
MatchPlayer match_player(std::optional<std::string> tag, std::optional<double> current = std::nullopt,
                         std::optional<double> old = std::nullopt) {
    MatchPlayer p;
    p.battleTag = std::move(tag);
    p.currentMmr = current;
    p.oldMmr = old;
    return p;
}

// A match of exactly two teams, first then second.
Match match_of(std::vector<MatchPlayer> first, std::vector<MatchPlayer> second) {
    Match m;
    m.teams.push_back(MatchTeam{std::move(first)});
    m.teams.push_back(MatchTeam{std::move(second)});
    return m;
}

// The state with this poll as its game snapshot.
LiveState with_game(LiveState state, const GameSnapshot& game) {
    state.game_snapshot = game;
    return state;
}

// A shown row with only name, team and rating set.
PlayerRow rated_row(std::string name, std::uint32_t team, std::optional<double> rating) {
    PlayerRow row;
    row.name = std::move(name);
    row.team = team;
    row.rating = rating;
    return row;
}

GameSnapshot in_game() {
    GameSnapshot game;
    game.in_game = true;
    return game;
}

TEST(DetectRealm, FromTheLauncherTheLineupAndTheOngoingMatch) {
    struct Case {
        const char* what;
        bool in_game;
        bool shm_in_game;
        std::optional<std::string> launcher;
        bool computer;
        std::optional<Match> match;
        std::uint8_t realm;
    };
    const Match one_shared = match_of({match_player("Alice#1")}, {match_player("Zed#9")});
    const Match two_shared = match_of({match_player("alice#1")}, {match_player("BOB#2")});
    const Match untagged = match_of({match_player("Alice#1")}, {match_player(std::nullopt)});
    // In case order: nothing in game gives 0 whatever else holds. The shared memory in game gives
    // 2. A launcher equal to w3champions.exe ignoring case gives 2 even with a computer player, so
    // it is checked first, but one trailing space breaks equality. A computer player otherwise
    // gives 1. Failing all those, 2 needs two lineup tags found ignoring case in the ongoing
    // match, and an untagged player never counts.
    const std::vector<Case> cases = {
        {"nothing in game", false, false, "w3champions.exe", false, two_shared, 0},
        {"shared memory in game", false, true, "W3Champions.EXE", false, std::nullopt, 2},
        {"launcher in any case", true, false, "W3ChAmPiOnS.exe", true, std::nullopt, 2},
        {"launcher one character longer", true, false, "w3champions.exe ", false, std::nullopt, 0},
        {"computer player", true, false, "Warcraft III.exe", true, two_shared, 1},
        {"no ongoing match", true, false, std::nullopt, false, std::nullopt, 0},
        {"one shared tag", true, false, std::nullopt, false, one_shared, 0},
        {"two shared tags", true, false, std::nullopt, false, two_shared, 2},
        {"a player without tag never counts", true, false, std::nullopt, false, untagged, 0},
    };
    for (const Case& c : cases) {
        GameSnapshot game = in_game();
        game.in_game = c.in_game;
        game.launcher = c.launcher;
        // Bob#2 becomes a computer when the case sets it; both tags are compared against the
        // case's match.
        game.players = {player("Alice#1", 0, 0), player("Bob#2", 1, 1, c.computer)};
        LiveState state;
        state.shm_snapshot.in_game = c.shm_in_game;
        state.ongoing_match = c.match;
        EXPECT_EQ(detect_realm(with_game(state, game)), c.realm) << c.what;
    }
}

TEST(IsUserObserving, FromTheTagTheObserverTagAndTheOption) {
    struct Case {
        const char* what;
        std::string tag;
        std::optional<std::string> observer_tag;
        std::vector<MemPlayer> lineup;
        bool shm_in_game;
        bool option;
        bool observing;
    };
    const std::vector<MemPlayer> tagged = {player("Alice#1", 0, 0), player("Bob#2", 1, 1)};
    const std::vector<MemPlayer> one_untagged = {player("Alice#1", 0, 0), player("Bob", 1, 1)};
    // An observer tag equal to the user's ignoring case means observing. With none, a lineup whose
    // humans all carry # and exclude the user means observing. If the user is in it, only the
    // option or the shared memory in game says so. One human without #, an empty lineup, or empty
    // tags with the option off give false.
    const std::vector<Case> cases = {
        {"observer tag in other case", "me#5", "ME#5", tagged, false, false, true},
        {"observer tag of someone else", "me#5", "you#6", one_untagged, false, false, false},
        {"every human tagged, user absent", "me#5", std::nullopt, tagged, false, false, true},
        {"user among them, option off", "alice#1", std::nullopt, tagged, false, false, false},
        {"user among them, option on", "alice#1", std::nullopt, tagged, false, true, true},
        {"user among them, shared memory", "alice#1", std::nullopt, tagged, true, false, true},
        {"one human without #", "me#5", std::nullopt, one_untagged, false, false, false},
        {"empty tag falls to the option", "", "", tagged, false, false, false},
        {"empty lineup", "me#5", std::nullopt, {}, false, false, false},
    };
    for (const Case& c : cases) {
        GameSnapshot game = in_game();
        game.players = c.lineup;
        LiveState state;
        state.battle_tag = c.tag;
        state.observer_tag = c.observer_tag;
        state.shm_snapshot.in_game = c.shm_in_game;
        state.observer_mode = c.option;
        EXPECT_EQ(is_user_observing(with_game(state, game)), c.observing) << c.what;
    }
}

TEST(OpponentAndMatchup, PlayedAndWatchedGames) {
    GameSnapshot game = in_game();
    // A computer and an unnamed player on team 1 come before Bob#2, so the opponent search skips
    // both.
    game.players = {player("Comp", 1, 0, true), player("", 1, 1), player("Bob#2", 1, 2), player("Me#1", 0, 3),
                    player("Ally#3", 0, 4)};
    LiveState state;
    state.battle_tag = "me#1";
    EXPECT_EQ(opponent_name(with_game(state, game)), "Bob#2");
    // The first name is the state's tag as stored, lower case, not the lineup's spelling.
    EXPECT_EQ(matchup_names(with_game(state, game)), (std::pair<std::string, std::string>{"me#1", "Bob#2"}));

    // Watched: the first named human of the lower team id first.
    state.battle_tag = "viewer#7";
    EXPECT_EQ(opponent_name(with_game(state, game)), std::nullopt);
    // With the user absent, the pair uses lineup spellings: team 0's Me#1 before team 1's Bob#2.
    EXPECT_EQ(matchup_names(with_game(state, game)), (std::pair<std::string, std::string>{"Me#1", "Bob#2"}));

    // Every other player a computer or unnamed: none.
    game.players = {player("Me#1", 0, 0), player("Comp", 1, 1, true), player("", 2, 2)};
    state.battle_tag = "Me#1";
    EXPECT_EQ(opponent_name(with_game(state, game)), std::nullopt);
    // With no named human opponent, both queries give nothing.
    EXPECT_EQ(matchup_names(with_game(state, game)), std::nullopt);

    // An empty tag finds only an unnamed player as the user.
    state.battle_tag = "";
    // The unnamed team-2 player is taken as the user, so Me#1 becomes the opponent.
    EXPECT_EQ(opponent_name(with_game(state, game)), "Me#1");
}

TEST(VisibleArmy, OwnArmyWhilePlayingEveryArmyWhileObserving) {
    GameSnapshot game = in_game();
    // NoArmy has colour 5, for which no army exists.
    game.players = {player("Me", 0, 0), player("Bob", 1, 1), player("NoArmy", 1, 5)};
    PlayerArmy mine;
    mine.color = 0;
    mine.workers = 5;
    PlayerArmy his;
    his.color = 1;
    his.units = {{"hfoo", 3}};
    game.armies = {mine, his};
    LiveState state;
    state.battle_tag = "ME";
    // Tag ME matches Me ignoring case; the own army shows, while Bob's stays hidden during play.
    EXPECT_EQ(visible_army(with_game(state, game), game.players[0]), mine);
    EXPECT_EQ(visible_army(with_game(state, game), game.players[1]), std::nullopt);

    state.observer_mode = true;
    // Observer mode reveals every army that exists; a colour without one still gives nothing.
    EXPECT_EQ(visible_army(with_game(state, game), game.players[1]), his);
    EXPECT_EQ(visible_army(with_game(state, game), game.players[2]), std::nullopt);
    EXPECT_EQ(army_of_colour(game.armies, 7), std::nullopt);
}

TEST(EstimateWinProbability, EloOverTheSidesMeans) {
    GameSnapshot game = in_game();
    game.players = {player("Me#1", 0, 0), player("Bob#2", 1, 1)};
    LiveState state;
    state.battle_tag = "me#1";

    auto rows = [](std::optional<double> mine, std::optional<double> theirs) {
        return std::vector<PlayerRow>{rated_row("Me#1", 0, mine), rated_row("Bob#2", 1, theirs)};
    };
    // Equal means give 0.5.
    EXPECT_DOUBLE_EQ(*win_probability_of_rows(with_game(state, game), rows(1500, 1500)), 0.5);
    // Elo gives 1 / (1 + 10^((theirs - mine) / 400)); 1600 against 1400 gives 1/(1+10^-0.5), about
    // 0.760.
    EXPECT_NEAR(*win_probability_of_rows(with_game(state, game), rows(1600, 1400)), 1 / (1 + std::pow(10.0, -0.5)),
                1e-12);
    EXPECT_NEAR(*win_probability_of_rows(with_game(state, game), rows(1600, 1400)), 0.76, 0.005);
    // A side with no rating gives no estimate.
    EXPECT_EQ(win_probability_of_rows(with_game(state, game), rows(std::nullopt, 1400)), std::nullopt);
    EXPECT_EQ(win_probability_of_rows(with_game(state, game), rows(1500, std::nullopt)), std::nullopt);

    // The own ladder rating stands in for an unrated own side.
    state.own_ladder_stats = GameModeStats{};
    // The unrated own row takes the ladder mmr 1400; against 1600 that is 1/(1+10^0.5), about
    // 0.240.
    state.own_ladder_stats->mmr = 1400;
    EXPECT_NEAR(*win_probability_of_rows(with_game(state, game), rows(std::nullopt, 1600)),
                1 / (1 + std::pow(10.0, 0.5)), 1e-12);

    // Watching: the own rating against every other rated row.
    state.battle_tag = "viewer#3";
    std::vector<PlayerRow> watched = {rated_row("Me#1", 0, 1300), rated_row("Bob#2", 1, 1500),
                                      rated_row("VIEWER#3", 0, 9000)};
    // VIEWER#3 matches the tag ignoring case and is left out; Me#1 at 1300 and Bob#2 at 1500
    // average 1400, against the own ladder 1400 still set above, giving 0.5.
    EXPECT_DOUBLE_EQ(*win_probability_of_rows(with_game(state, game), watched), 0.5);
    EXPECT_EQ(win_probability_of_rows(with_game(state, game), {}), std::nullopt);
}

TEST(EstimateWinProbability, RatingsOfTheOngoingMatchThroughTheShownRows) {
    LiveState state;
    state.battle_tag = "Me#1";
    state.game_snapshot = in_game();
    state.game_snapshot.players = {player("Me#1", 0, 0), player("Bob#2", 1, 1)};
    // The shown rows take currentMmr from the ongoing match by tag, 1600 against 1400.
    state.ongoing_match = match_of({match_player("Me#1", 1600)}, {match_player("Bob#2", 1400)});
    EXPECT_NEAR(*estimate_win_probability(state), 1 / (1 + std::pow(10.0, -0.5)), 1e-12);

    // While the shared memory reports the match, its slot rows (team 0) are
    // shown: the user's lineup team 0 then holds both ratings.
    state.shm_snapshot.in_game = true;
    state.shm_snapshot.slots = {ShmSlot{"Me#1", 1, 1}, ShmSlot{"Bob#2", 2, 1}};
    EXPECT_EQ(player_rows(state).size(), 2u);
    EXPECT_EQ(player_rows(state)[1].team, 0u);
    // Both shared-memory rows sit on team 0, so there is no opposing side and no estimate.
    EXPECT_EQ(estimate_win_probability(state), std::nullopt);
}

TEST(OngoingMatchRating, MatchesByTagEqualityOrContainment) {
    LiveState state;
    // The tagless and empty-tag players carry ratings that must never be returned.
    state.ongoing_match = match_of({match_player(std::nullopt, 1111), match_player("", 1222),
                                    match_player("Alice#1234", std::nullopt, 1499.7)},
                                   {match_player("bob#2", std::nullopt, std::nullopt), match_player("BOB#2", 1650)});
    struct Case {
        const char* name;
        std::optional<double> rating;
    };
    const std::vector<Case> cases = {
        {"Alice", 1499.7},      // contained, same case
        {"alice", std::nullopt},  // containment is case-sensitive
        {"ALICE#1234", 1499.7},   // equal ignoring case
        {"Bob#2", 1650},         // the first match without a rating is passed over
        {"Nobody", std::nullopt},  // an empty or missing tag names nobody
        {"", std::nullopt},
    };
    // A tag equal to the name ignoring case, or containing it with the same case, matches. A
    // matching player with no rating is passed over for the next. oldMmr is used when currentMmr
    // is unset (1499.7).
    for (const Case& c : cases) EXPECT_EQ(ongoing_match_rating(state, c.name), c.rating) << c.name;
    state.ongoing_match.reset();
    // Without an ongoing match, every lookup gives nothing.
    EXPECT_EQ(ongoing_match_rating(state, "Alice"), std::nullopt);
}

}  // namespace
}  // namespace tarvo
