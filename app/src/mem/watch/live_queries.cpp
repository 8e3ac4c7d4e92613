/*
 * Answers questions about the shared live state for the window and overlay. It works out the realm
 * code and whether the user only watches. It also finds who plays whom, which army may be shown,
 * the player rows and a win chance from their ratings. Every function reads a LiveState the caller
 * already holds and changes nothing. The user is the lineup player whose name equals the battle
 * tag, ignoring ASCII case.
 */
#include "mem/watch/live_queries.h"

#include <cmath>
#include <string_view>

#include "common/text.h"
#include "mem/mod/player_slots.h"
#include "mem/watch/player_rows.h"

namespace tarvo {

namespace {

constexpr std::string_view kW3ChampionsLauncher = "w3champions.exe";

const MemPlayer* find_user(const LiveState& state) {
    for (const MemPlayer& player : state.game_snapshot.players) {
        if (ascii_equal_ignore_case(player.name, state.battle_tag)) return &player;
    }
    return nullptr;
}

bool is_named_human(const MemPlayer& player) { return !player.name.empty() && !player.is_ai; }

// Whether a match player's tag names the shown player: equal ignoring ASCII
// case, or one holding the other byte for byte. An empty tag names nobody.
bool tag_names_player(std::string_view tag, std::string_view name) {
    if (tag.empty() || name.empty()) return false;
    // Example: tag "Alice#1234" names the shown name "Alice" by containment, and "alice#1234"
    // names it by case; "Bob" does not.
    return ascii_equal_ignore_case(tag, name) || tag.find(name) != std::string_view::npos ||
           name.find(tag) != std::string_view::npos;
}

// The mean stays empty until the first add, so a side with no rated row gives no number instead of
// 0.
struct RatingMean {
    double sum = 0;
    std::size_t count = 0;

    void add(double rating) {
        sum += rating;
        ++count;
    }
    std::optional<double> mean() const {
        if (count == 0) return std::nullopt;
        return sum / static_cast<double>(count);
    }
};

}  // namespace

// Returns 0 when neither source is in a game or nothing decides, 1 when any lineup player is AI, 2
// for the launcher name or for two or more shared names. The launcher test comes before the AI
// test.
std::uint8_t detect_realm(const LiveState& state) {
    const GameSnapshot& game = state.game_snapshot;
    if (!state.shm_snapshot.in_game && !game.in_game) return 0;
    // The exact file name ignoring case; a path or other name around it does not match.
    if (game.launcher && game.launcher->size() == kW3ChampionsLauncher.size() &&
        ascii_equal_ignore_case(*game.launcher, kW3ChampionsLauncher)) {
        return 2;
    }
    for (const MemPlayer& player : game.players) {
        if (player.is_ai) return 1;
    }
    if (!state.ongoing_match) return 0;
    std::uint32_t shared = 0;
    for (const MatchTeam& team : state.ongoing_match->teams) {
        for (const MatchPlayer& player : team.players) {
            // The running count goes in and comes back, so each match player with a tag can add to
            // it.
            if (player.battleTag) shared = count_names_ci(game.players, shared, player.battleTag);
        }
    }
    // A single shared name is not enough. Example: a 1v1 whose two tags both appear in the lineup
    // gives 2 and returns 2.
    return shared >= 2 ? 2 : 0;
}

bool is_user_observing(const LiveState& state) {
    const GameSnapshot& game = state.game_snapshot;
    const std::string& tag = state.battle_tag;
    // Tried in order: the tag in this client's observer slot; every human tagged but the user
    // absent; shared memory in a game; last, the observer_mode flag.
    if (!tag.empty() && state.observer_tag && ascii_equal_ignore_case(*state.observer_tag, tag)) return true;
    if (!tag.empty()) {
        bool any_human = false;
        bool all_tagged = true;
        bool user_among = false;
        for (const MemPlayer& player : game.players) {
            if (player.is_ai) continue;
            any_human = true;
            // A human name without '#' is not a battle tag, which turns the second rule off.
            // Example: lineup "Alice#1", "Bob#2" with tag "Carol#3" counts as observing.
            if (player.name.find('#') == std::string::npos) all_tagged = false;
            if (ascii_equal_ignore_case(player.name, tag)) user_among = true;
        }
        if (any_human && all_tagged && !user_among) return true;
    }
    if (state.shm_snapshot.in_game) return true;
    return state.observer_mode;
}

std::optional<std::string> opponent_name(const LiveState& state) {
    const GameSnapshot& game = state.game_snapshot;
    const MemPlayer* user = find_user(state);
    if (!user) return std::nullopt;
    for (const MemPlayer& player : game.players) {
        // The first named human on another team, in lineup order; in a team game that is a single
        // opponent.
        if (player.team != user->team && is_named_human(player)) return player.name;
    }
    return std::nullopt;
}

std::optional<std::pair<std::string, std::string>> matchup_names(const LiveState& state) {
    const GameSnapshot& game = state.game_snapshot;
    if (find_user(state)) {
        std::optional<std::string> opponent = opponent_name(state);
        if (!opponent) return std::nullopt;
        // The user's side is the stored battle tag, not the lineup's spelling of it.
        return std::pair{state.battle_tag, std::move(*opponent)};
    }
    // Without the user, the first named human of each of the first two team groups, in the groups'
    // order.
    std::vector<TeamPlayers> groups = group_players_by_team(game.players);
    if (groups.size() < 2) return std::nullopt;
    auto first_named = [](const TeamPlayers& group) -> const MemPlayer* {
        for (const MemPlayer& player : group.second) {
            if (is_named_human(player)) return &player;
        }
        return nullptr;
    };
    const MemPlayer* first = first_named(groups[0]);
    const MemPlayer* second = first_named(groups[1]);
    if (!first || !second) return std::nullopt;
    return std::pair{first->name, second->name};
}

std::optional<PlayerArmy> visible_army(const LiveState& state, const MemPlayer& player) {
    const GameSnapshot& game = state.game_snapshot;
    bool is_user = !state.battle_tag.empty() && ascii_equal_ignore_case(state.battle_tag, player.name);
    // The user's own army is always shown; any other only while the user observes.
    if (!is_user && !is_user_observing(state)) return std::nullopt;
    return army_of_colour(game.armies, player.color);
}

std::optional<PlayerArmy> army_of_colour(const std::vector<PlayerArmy>& armies, std::uint32_t colour) {
    for (const PlayerArmy& army : armies) {
        if (army.color == colour) return army;
    }
    return std::nullopt;
}

std::vector<PlayerRow> player_rows(const LiveState& state) {
    // Shared-memory slots are used when in a game and not empty; otherwise the rows come from the
    // polled lineup.
    if (state.shm_snapshot.in_game && !state.shm_snapshot.slots.empty()) return player_rows_from_shm(state);
    return player_rows_from_lineup(state);
}

std::optional<double> estimate_win_probability(const LiveState& state) {
    return win_probability_of_rows(state, player_rows(state));
}

std::optional<double> win_probability_of_rows(const LiveState& state, const std::vector<PlayerRow>& rows) {
    std::optional<double> own_rating;
    if (state.own_ladder_stats) own_rating = state.own_ladder_stats->mmr;
    std::optional<double> mine;
    std::optional<double> theirs;
    if (const MemPlayer* user = find_user(state)) {
        RatingMean own_side;
        RatingMean other_side;
        for (const PlayerRow& row : rows) {
            if (!row.rating) continue;
            (row.team == user->team ? own_side : other_side).add(*row.rating);
        }
        mine = own_side.mean();
        // If no row on the user's team is rated, the user's ladder mmr stands in, but only when
        // there are rows at all.
        if (!mine && own_rating && !rows.empty()) mine = own_rating;
        theirs = other_side.mean();
    } else {
        // Without the user in the lineup, the own ladder rating faces the mean of every rated row
        // not named by the tag.
        if (!own_rating || rows.empty()) return std::nullopt;
        mine = own_rating;
        RatingMean others;
        for (const PlayerRow& row : rows) {
            if (row.rating && !ascii_equal_ignore_case(row.name, state.battle_tag)) others.add(*row.rating);
        }
        theirs = others.mean();
    }
    if (!mine || !theirs) return std::nullopt;
    // Elo-style expectation. Example: mine 1600, theirs 1400 gives 1 / (1 + 10^-0.5), about 0.76.
    return 1.0 / (1.0 + std::pow(10.0, (*theirs - *mine) / 400.0));
}

std::optional<double> ongoing_match_rating(const LiveState& state, const std::string& name) {
    if (name.empty() || !state.ongoing_match) return std::nullopt;
    for (const MatchTeam& team : state.ongoing_match->teams) {
        for (const MatchPlayer& player : team.players) {
            if (!player.battleTag || !tag_names_player(*player.battleTag, name)) continue;
            // currentMmr is preferred over oldMmr; a matching player with neither does not stop
            // the search, so later players are still tried.
            if (player.currentMmr) return player.currentMmr;
            if (player.oldMmr) return player.oldMmr;
        }
    }
    return std::nullopt;
}

}  // namespace tarvo
