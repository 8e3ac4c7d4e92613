// The choices the background service loop makes over what the live record
// and the ladder give it: whom to look up, which statistics row counts for a
// player, and what a page of matches says about one player's recent form.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mem/mod/mem_player.h"
#include "w3c/w3c_records.h"

namespace tarvo {

// The ladder game mode whose statistics the loop uses: one versus one.
inline constexpr std::uint32_t kSoloGameMode = 1;

// One lineup player whose ladder statistics are still to be fetched; no race
// when the player picked random.
struct PlayerLookup {
    std::string name;
    std::optional<std::uint32_t> race;

    bool operator==(const PlayerLookup&) const = default;
};

// In lineup order: every named human whose name is not yet a key of
// `known_stats` (exact text). Called with the LiveState lock held.
std::vector<PlayerLookup> players_to_look_up(const std::vector<MemPlayer>& lineup,
                                             const std::map<std::string, GameModeStats>& known_stats);

// Among the one-versus-one rows: the first of the race when one is given and
// a row has it, else the one with the most games (the later row on a tie).
// None when no row is of that mode.
std::optional<GameModeStats> choose_stats_row(const std::vector<GameModeStats>& rows,
                                              std::optional<std::uint32_t> race);

// In match order, the `won` flag of the tag's player in each match where the
// player is found and the flag is known; other matches give nothing.
std::vector<bool> match_results_for(const std::vector<Match>& matches, std::string_view battle_tag);

}  // namespace tarvo
