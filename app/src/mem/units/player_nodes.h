// The lineup players' objects in the game's registries, and the source of
// their actions-per-minute value, found by watching two samples.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "mem/mod/game_client.h"
#include "mem/mod/mem_player.h"
#include "mem/units/object_lists.h"
#include "mem/units/unit_reader_state.h"

namespace tarvo {

// A player snapshot: the first 1792 bytes of a player object.
inline constexpr std::size_t kPlayerSnapshotBytes = 1792;

// Per registry, the instances whose object holds a lineup player's slot
// address within its first 1536 bytes, at most one per colour; the registry
// with the most such players wins (the earlier one on a tie).
std::vector<PlayerNode> map_player_nodes(ReadPass& pass, const std::vector<RegistryEntry>& entries,
                                         const std::vector<MemPlayer>& lineup);
std::vector<PlayerNode> map_player_nodes(const GameClient& client, const std::vector<RegistryEntry>& entries,
                                         const std::vector<MemPlayer>& lineup);

// One sample of every player node: its snapshot and handle slot values.
ApmWatchSample take_apm_sample(const GameClient& client, const std::vector<PlayerNode>& nodes,
                               const UnitLayout& layout);

// Compares a new sample with the stored one: the actions count and the time
// handle are the fields that rose for every player, the handle rising by the
// same amount for all, and whose ratio gives 5 to 600 actions per minute.
// Updates the stored sample as the search goes on (kept, replaced or
// dropped once the source is confirmed).
std::optional<ApmSource> watch_apm_source(std::optional<ApmWatchSample>& stored, ApmWatchSample sample);

}  // namespace tarvo
