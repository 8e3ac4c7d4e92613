// The player rows of the overlay and the window, built from either source:
// the memory reader's lineup or the observer shared memory's slots. Both read
// the locked LiveState and copy what they return; the caller holds the lock.
#pragma once

#include <vector>

#include "mem/watch/player_row.h"
#include "state/live_state.h"

namespace tarvo {

// One row per player of game_snapshot's lineup, in lineup order. A player's
// army is shown only as visible_army allows.
std::vector<PlayerRow> player_rows_from_lineup(const LiveState& state);

// One row per slot of shm_snapshot, in slot order, with team and colour 0.
// The army is that of the first lineup player with the slot's name (ignoring
// ASCII case), without the visibility rule: an observer sees every army.
std::vector<PlayerRow> player_rows_from_shm(const LiveState& state);

}  // namespace tarvo
