// One player row as the overlay and the window show it, whichever source it
// came from (the memory reader's lineup or the observer shared memory).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mem/units/army.h"

namespace tarvo {

struct PlayerRow {
    std::optional<double> rating;  // the ladder rating, when known
    std::string name;
    std::string race;  // the display text: a race name, "Random", "Demon", "Creep" or "Other"
    std::optional<PlayerArmy> army;
    std::uint32_t team = 0;
    std::uint32_t color = 0;
    bool picked_random = false;
    bool is_ai = false;
    std::uint32_t race_number = 0;  // the game's race number, or the observer slot's race code

    bool operator==(const PlayerRow&) const = default;
};

}  // namespace tarvo
