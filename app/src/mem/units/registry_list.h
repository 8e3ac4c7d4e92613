// The registry list: the game's list of object registries, one node per
// registry, each naming its instance list.
#pragma once

#include <cstdint>
#include <vector>

#include "mem/mod/game_client.h"
#include "mem/units/unit_reader_state.h"

namespace tarvo {

// The registry id of units in the game's 3.0.0 numbering; other builds shift it.
inline constexpr std::uint32_t kUnitRegistryId300 = 1005;

// The entries of the registry list that holds `node`: rewinds to the list's
// head (at most 4096 steps), then walks forward over at most 4096 nodes, each
// once. Nodes whose id does not read are passed over.
std::vector<RegistryEntry> list_registry_nodes(const GameClient& client, std::uint64_t node);

}  // namespace tarvo
