// What one poll of the game's memory gives: the players of the running match,
// their armies, the game version, the launcher and the match clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mem/mod/mem_player.h"
#include "mem/units/army.h"

namespace tarvo {

struct GameSnapshot {
    std::vector<MemPlayer> players;  // sorted by colour
    std::vector<PlayerArmy> armies;  // sorted by colour
    std::optional<std::string> game_version;  // of the anchored client (the first one without an anchor)
    std::optional<std::string> launcher;      // the exe name of the process that started that client
    std::optional<std::uint32_t> clock_ms;    // since the current lineup was first seen
    bool in_game = false;                     // at least 2 players were read

    bool operator==(const GameSnapshot&) const = default;
};

}  // namespace tarvo
