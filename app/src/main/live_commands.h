// The reports of the live-game commands; the commands themselves are declared
// with the others in main/commands.h.
#pragma once

#include <string>

#include "mem/mod/observer_shm.h"

namespace tarvo {

// The "--shm" report of one read of the observer shared memory: the in-game
// flag and player count, then one line per used slot.
std::string observer_shm_report(const ShmSnapshot& snapshot);

}  // namespace tarvo
