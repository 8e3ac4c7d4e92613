// A realistic live state for benchmarks: a 4v4 on W3Champions with armies,
// ratings, ladder and history statistics, the last game, a full chat buffer
// and three presets of all elements.
#pragma once

#include <cstdint>

#include "mem/mod/mem_player.h"
#include "mem/units/army.h"
#include "overlay_http/overlay_handler_state.h"

namespace tarvo::test {

// A late-game army: seven unit types, two heroes with four skills and a full
// inventory each, eight researches and the resources.
PlayerArmy late_game_army(std::uint32_t color);

// Player `p` (0 to 7) of the 4v4: "Player{p+1}#1234", teams of four.
MemPlayer lineup_player(int p);

// The 4v4 seen by the observer shared memory (its slots give the rows, the
// memory reader's lineup their armies), the ratings of the ongoing match,
// ladder statistics of all eight, the history statistics, the last finished
// game, a full chat buffer and three presets of all elements, the one served
// at `port` being the last (the other two on free loopback ports).
OverlayHandlerState four_v_four_state(std::uint16_t port);

}  // namespace tarvo::test
