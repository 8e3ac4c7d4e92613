// Player slot records for a unit world's players, so that one fake game holds
// a whole match: the slot reader finds the lineup and the army reader the
// armies of the same players.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/fake_game.h"
#include "support/slot_scenario.h"
#include "support/unit_world.h"

namespace tarvo::test {

struct LineupSlot {
    std::uint32_t race;
    std::string name;
};

// One slot per world player (in the world's lineup order), inside its player
// object where the army reader looks for it, all sharing one pointer, with
// the names in a block of their own. Teams alternate by colour.
MemoryPatch lineup_slots(FakeGame& game, const BuiltWorld& built, const std::vector<LineupSlot>& slots);

// Copies the patch's writes that fall inside the world's heap into its bytes,
// so that writing a rebuilt world keeps the slot records in place.
void merge_into_heap(const MemoryPatch& patch, BuiltWorld& built);

}  // namespace tarvo::test
