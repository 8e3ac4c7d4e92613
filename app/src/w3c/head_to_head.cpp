/*
 * Builds a player's record against one opponent from a single search page and offers lookups over
 * ladder records. fetch_head_to_head asks fetch_match_history for up to 100 matches against the
 * opponent and skips draws via match_is_draw. It then finds the player with find_match_player and
 * counts each remaining match by that player's won flag. Each count stops at the 32-bit maximum.
 */
#include "w3c/head_to_head.h"

#include <limits>

#include "common/text.h"

namespace tarvo {

namespace {

// Stops at 4294967295 instead of wrapping back to 0.
void add_one_saturating(std::uint32_t& count) {
    if (count < std::numeric_limits<std::uint32_t>::max()) ++count;
}

}  // namespace

std::optional<HeadToHeadRecord> fetch_head_to_head(const W3cConfig& config, std::string_view player,
                                                   std::string_view opponent, std::uint32_t season) {
    std::optional<MatchSearch> page = fetch_match_history(config, player, opponent, season, 100);
    if (!page) return std::nullopt;
    HeadToHeadRecord record{std::string(player), std::string(opponent), 0, 0};
    for (const Match& match : page->matches) {
        if (match_is_draw(match)) continue;
        const MatchPlayer* found = find_match_player(match, player);
        if (found == nullptr || !found->won) continue;
        add_one_saturating(*found->won ? record.wins : record.losses);
    }
    return record;
}

const MatchPlayer* find_match_player_in_teams(const std::vector<MatchTeam>& teams, std::string_view battle_tag) {
    for (const MatchTeam& team : teams) {
        for (const MatchPlayer& player : team.players) {
            if (player.battleTag && ascii_equal_ignore_case(*player.battleTag, battle_tag)) return &player;
        }
    }
    return nullptr;
}

const MatchPlayer* find_match_player(const Match& match, std::string_view battle_tag) {
    return find_match_player_in_teams(match.teams, battle_tag);
}

bool match_is_draw(const Match& match) {
    bool any_player = false;
    for (const MatchTeam& team : match.teams) {
        for (const MatchPlayer& player : team.players) {
            // An absent or true won flag means this is no draw; a match with no players at all is
            // no draw either, since any_player stays false.
            if (!player.won || *player.won) return false;
            any_player = true;
        }
    }
    return any_player;
}

const GameModeStats* most_played_mode_stats(const std::vector<GameModeStats>& rows, std::uint32_t game_mode) {
    const GameModeStats* best = nullptr;
    std::uint64_t best_games = 0;
    for (const GameModeStats& row : rows) {
        if (row.gameMode != game_mode) continue;
        // Summed wide: two counts near the 32-bit limit must not wrap to a small number.
        std::uint64_t games = std::uint64_t{row.wins.value_or(0)} + row.losses.value_or(0);
        // Using ">=" lets a later row with equal games replace the earlier one; e.g. rows with
        // 10+5 and 8+7 both give 15, and the second row is kept.
        if (best == nullptr || games >= best_games) {
            best = &row;
            best_games = games;
        }
    }
    return best;
}

}  // namespace tarvo
