/*
 * Turns what the service loop copied from LiveState or fetched from the ladder into its next
 * requests and stored values. players_to_look_up picks whom update_player_stats asks about,
 * choose_stats_row picks the row kept for a player, and match_results_for reduces a match page to
 * the opponent's win/loss list.
 */
#include "main/service_lookups.h"

#include "w3c/head_to_head.h"

namespace tarvo {

std::vector<PlayerLookup> players_to_look_up(const std::vector<MemPlayer>& lineup,
                                             const std::map<std::string, GameModeStats>& known_stats) {
    std::vector<PlayerLookup> lookups;
    for (const MemPlayer& player : lineup) {
        // A name already keyed in known_stats is skipped, so a player is asked about each cycle
        // only until a chosen row is stored.
        if (player.name.empty() || player.is_ai || known_stats.contains(player.name)) continue;
        // The race of a random pick is the one the game rolled, not the one
        // the player's ladder record is kept under.
        std::optional<std::uint32_t> race;
        if (!player.picked_random) race = player.race;
        lookups.push_back({player.name, race});
    }
    return lookups;
}

std::optional<GameModeStats> choose_stats_row(const std::vector<GameModeStats>& rows,
                                              std::optional<std::uint32_t> race) {
    if (race) {
        for (const GameModeStats& row : rows) {
            if (row.gameMode == kSoloGameMode && row.race == race) return row;
        }
    }
    // A race with no solo row of its own falls through to the most-played solo row.
    const GameModeStats* most_played = most_played_mode_stats(rows, kSoloGameMode);
    if (most_played == nullptr) return std::nullopt;
    return *most_played;
}

std::vector<bool> match_results_for(const std::vector<Match>& matches, std::string_view battle_tag) {
    std::vector<bool> results;
    for (const Match& match : matches) {
        const MatchPlayer* player = find_match_player(match, battle_tag);
        // The list can be shorter than the page; an empty one is still stored as the opponent's
        // form.
        if (player != nullptr && player->won) results.push_back(*player->won);
    }
    return results;
}

}  // namespace tarvo
