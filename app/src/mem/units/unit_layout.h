// Finding the game's unit registry and the layout of its unit objects at run
// time, and reading the armies with them: the one operation the memory poll
// calls for the attached client.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "mem/mod/game_client.h"
#include "mem/mod/mem_player.h"
#include "mem/units/army.h"
#include "mem/units/unit_reader_state.h"

namespace tarvo {

// The armies of the lineup's game, sorted by colour; empty when nothing could
// be read. Results are kept for 0.5 s; without a known registry the memory is
// searched for it at most every 5 s. Updates the state and prints a "mem: "
// line for every fact it finds.
std::vector<PlayerArmy> discover_unit_layout(UnitReaderState& state, const GameClient& client,
                                             const std::vector<MemPlayer>& lineup);

// The PE time stamp of the game executable: tells one build from another.
std::optional<std::uint32_t> read_build_stamp(const GameClient& client);

}  // namespace tarvo
