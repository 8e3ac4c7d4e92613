// The reports of the live-game commands; the commands themselves are declared
// with the others in main/commands.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mem/mod/observer_shm.h"
#include "mem/units/army.h"

namespace tarvo {

// The "--shm" report of one read of the observer shared memory: the in-game
// flag and player count, then one line per used slot.
std::string observer_shm_report(const ShmSnapshot& snapshot);

// The "--watchcheck" text of one player's army: the counters ("?" when not
// read), the unit total, the upgrades and the heroes; for no army, the text
// saying it is hidden.
std::string watchcheck_army_text(const std::optional<PlayerArmy>& army);

// One "--watchcheck" player line, line end included.
std::string watchcheck_player_line(const std::string& name, std::uint32_t colour, bool is_ai,
                                   const std::optional<PlayerArmy>& army);

}  // namespace tarvo
