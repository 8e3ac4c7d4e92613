// The display texts of the game's race numbers.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarvo {

// A lineup player's race (1 Human, 2 Orc, 3 Undead, 4 Night Elf): "Human",
// "Orc", "Undead", "Night Elf", anything else "Other". Never "Random": the row
// builders show that for players who picked a random race.
std::string_view race_name(std::uint32_t race);

// The race code of an observer shared-memory slot: as race_name, and also
// 5 "Demon" and 8 "Creep".
std::string_view slot_race_name(std::uint32_t code);

}  // namespace tarvo
