// Lineup players for tests of what is derived from a polled lineup.
#pragma once

#include <cstdint>
#include <string>

#include "mem/mod/mem_player.h"

namespace tarvo::test {

// A human in an occupied slot; tests set the other fields where they matter.
inline MemPlayer lineup_player(std::string name, std::uint32_t team, std::uint32_t color, std::uint32_t race) {
    MemPlayer player;
    player.name = std::move(name);
    player.team = team;
    player.color = color;
    player.race = race;
    player.slot_state = 1;
    return player;
}

}  // namespace tarvo::test
