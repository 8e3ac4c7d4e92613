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
#include "mem/watch/player_row.h"
#include "state/live_state.h"

namespace tarvo {

// 0 "unknown", 1 "battlenet", 2 "w3champions".
std::uint8_t detect_realm(const LiveState& state);
bool is_user_observing(const LiveState& state);
std::optional<std::string> opponent_name(const LiveState& state);
// (player, opponent).
std::optional<std::pair<std::string, std::string>> matchup_names(const LiveState& state);

// The player's army when the player is the user or the user is observing.
std::optional<PlayerArmy> visible_army(const LiveState& state, const MemPlayer& player);
// The first army of that colour.
std::optional<PlayerArmy> army_of_colour(const std::vector<PlayerArmy>& armies, std::uint32_t colour);

// The shown rows: one per observer slot while the shared memory reports a
// match with slots, else one per lineup player.
std::vector<PlayerRow> player_rows(const LiveState& state);

// The Elo expected score of the user's side over player_rows; none when
// either side has no rating to go by.
std::optional<double> estimate_win_probability(const LiveState& state);
// The same over rows the caller already built with player_rows' choice.
std::optional<double> win_probability_of_rows(const LiveState& state, const std::vector<PlayerRow>& rows);

// The W3Champions rating of a shown player from the ongoing match: the first
// match player with a non-empty battle tag that equals the name ignoring ASCII
// case or contains it (or is contained in it) and that carries a rating.
std::optional<double> ongoing_match_rating(const LiveState& state, const std::string& name);

}  // namespace tarvo
