// Head-to-head counts and lookups over the ladder records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "w3c/w3c_client.h"
#include "w3c/w3c_records.h"

namespace tarvo {

struct HeadToHeadRecord {
    // Both exactly as the caller passed them.
    std::string player;
    std::string opponent;
    std::uint32_t wins = 0;
    std::uint32_t losses = 0;

    bool operator==(const HeadToHeadRecord&) const = default;
};

// Counts the player's wins and losses against the opponent over the first
// search page (up to 100 matches of the season); draws and matches where the
// player or the result is missing are not counted. None when the search fails.
std::optional<HeadToHeadRecord> fetch_head_to_head(const W3cConfig& config, std::string_view player,
                                                   std::string_view opponent, std::uint32_t season);

// The first player, team by team, whose battleTag equals the tag ignoring the
// case of ASCII letters only; players without a battleTag never match.
const MatchPlayer* find_match_player(const Match& match, std::string_view battle_tag);
const MatchPlayer* find_match_player_in_teams(const std::vector<MatchTeam>& teams, std::string_view battle_tag);

// At least one player, and every player's `won` present and false.
bool match_is_draw(const Match& match);

// Among the rows of that game mode, the one with the most games (wins + losses,
// absent as 0); the later row on a tie. None when no row has the mode.
const GameModeStats* most_played_mode_stats(const std::vector<GameModeStats>& rows, std::uint32_t game_mode);

}  // namespace tarvo
