// --memscan: what every stage of the player search sees in each attached
// client (its memory, the slot record hits with their name pointers, the
// anchor), the observer slot, and one ordinary poll of the match.
#pragma once

#include <string>

#include "mem/mod/game_reader.h"

namespace tarvo {

// The report of a reader in its initial state. Never fails: every problem is
// a line of the report; without a client the report is the status line alone.
std::string memory_diagnostics(GameReader& reader);

// "mm:ss" of a match clock (the minutes not limited to two digits), "none"
// without one.
std::string clock_text(const std::optional<std::uint32_t>& clock_ms);

}  // namespace tarvo
