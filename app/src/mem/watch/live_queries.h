// Questions asked of the live record while its lock is held: the realm of the
// current match, whether the user watches rather than plays, the opponent, the
// two players facing each other, whose army may be shown and the user's
// chance of winning. Each reads, copies what it returns and never blocks; the
// caller holds the LiveState lock for the whole call.
//
// The lineup is the memory poll's player list; a human is a lineup player
// that is not a computer; the user is the first lineup player whose name
// equals battle_tag ignoring ASCII case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mem/mod/mem_player.h"
#include "mem/units/army.h"
#include "state/live_state.h"

namespace tarvo {

// What the queries read of one memory poll.
struct LineupView {
    const std::vector<MemPlayer>& players;
    const std::vector<PlayerArmy>& armies;
    const std::optional<std::string>& launcher;
    bool in_game = false;
};

// 0 "unknown", 1 "battlenet", 2 "w3champions".
std::uint8_t detect_realm(const LiveState& state, const LineupView& game);
bool is_user_observing(const LiveState& state, const LineupView& game);
std::optional<std::string> opponent_name(const LiveState& state, const LineupView& game);
// (player, opponent).
std::optional<std::pair<std::string, std::string>> matchup_names(const LiveState& state, const LineupView& game);

// The player's army when the player is the user or the user is observing.
std::optional<PlayerArmy> visible_army(const LiveState& state, const LineupView& game, const MemPlayer& player);
// The first army of that colour.
std::optional<PlayerArmy> army_of_colour(const std::vector<PlayerArmy>& armies, std::uint32_t colour);

// One shown player as the win estimate needs it.
struct RatedSide {
    std::string name;
    std::uint32_t team = 0;
    std::optional<double> rating;
};

// The Elo expected score of the user's side over the shown rows; none when
// either side has no rating to go by.
std::optional<double> estimate_win_probability(const LiveState& state, const LineupView& game,
                                               const std::vector<RatedSide>& rows);

// The W3Champions rating of a shown player from the ongoing match: the first
// match player with a non-empty battle tag that equals the name ignoring ASCII
// case or contains it (or is contained in it) and that carries a rating.
std::optional<double> ongoing_match_rating(const LiveState& state, const std::string& name);

}  // namespace tarvo
