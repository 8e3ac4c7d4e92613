// The overlay document's player entries, from the player rows of the overlay
// and from the lineup of the last finished game.
#pragma once

#include <cstdint>
#include <vector>

#include "mem/mod/mem_player.h"
#include "mem/units/army.h"
#include "mem/watch/player_row.h"
#include "overlay_http/document/overlay_data.h"

namespace tarvo {

// The army block: units and upgrades named through collect_named_counts,
// heroes through build_hero_infos, the counters as they are.
ArmyStats build_army_stats(PlayerArmy army, std::uint8_t language);

// One entry per row, in order; the rating is cut to a whole number in
// 0 .. 4294967295.
std::vector<OverlayPlayer> build_overlay_players(std::vector<PlayerRow> rows, std::uint8_t language);

// One entry per lineup player, in order: name, race name (never "Random"),
// team, colour and computer flag; no rating and no army.
std::vector<OverlayPlayer> overlay_players_from_slots(const std::vector<const MemPlayer*>& lineup);

}  // namespace tarvo
