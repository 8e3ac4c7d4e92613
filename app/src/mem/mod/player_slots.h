// The players of an anchored match, and what a lineup says about the match.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mem/mod/game_client.h"
#include "mem/mod/mem_player.h"
#include "mem/mod/slot_anchor.h"

namespace tarvo {

// The players of the anchor's slots sorted by colour (stably); none when a
// slot no longer holds a plausible record or fewer than 2 slots remain. A name
// that cannot be read stays empty.
std::optional<std::vector<MemPlayer>> read_players(const GameClient& client, const SlotAnchor& anchor);

using TeamPlayers = std::pair<std::uint32_t, std::vector<MemPlayer>>;

// The teams in ascending order, each with its players in list order.
std::vector<TeamPlayers> group_players_by_team(const std::vector<MemPlayer>& players);

// "1v1", "2v1", "2v2v2", "FFA" (more than 2 teams of one player each), or the
// empty text with fewer than 2 teams.
std::string match_format(const std::vector<MemPlayer>& players);

// One step of counting names found in the lineup: `count` plus 1 when the name
// is present and equals a player's name ignoring ASCII case.
std::uint32_t count_names_ci(const std::vector<MemPlayer>& lineup, std::uint32_t count,
                             const std::optional<std::string>& name);

}  // namespace tarvo
