// Reading every owner's army from the unit registry with a known unit layout:
// units, workers, heroes with their skills, levels, experience and items,
// upgrades, resources and actions per minute.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "mem/mod/game_client.h"
#include "mem/mod/mem_player.h"
#include "mem/units/army.h"
#include "mem/units/object_lists.h"
#include "mem/units/unit_reader_state.h"

namespace tarvo {

// Reads the armies from the unit registry's instance list with the layout the
// state holds, and finds on the way what the layout still lacks (illusion
// flag, handle table, item registry, player nodes, APM source), printing a
// "mem: " line for each. Returns the armies sorted by colour, also stored as
// the state's cached armies. When the layout gives units but no workers to
// any lineup player, the layout is dropped and the result is empty.
std::vector<PlayerArmy> read_armies(UnitReaderState& state, const GameClient& client, std::uint64_t unit_list_head,
                                    const std::vector<MemPlayer>& lineup);

// (instance key, object) of the confirmed instances of the item registry.
using ItemPairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// The item in an inventory slot: the instance whose key is the slot word. Its
// code must have a text; charges are 0 when unreadable.
std::optional<HeroItem> read_item_entry(const ItemPairs& items, const GameClient& client, std::uint64_t slot_word);

}  // namespace tarvo
