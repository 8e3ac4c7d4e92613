// One player slot as read from game memory. Lineups are lists of these,
// sorted by colour; armies are keyed by `color`.
#pragma once

#include <cstdint>
#include <string>

namespace tarvo {

struct MemPlayer {
    std::string name;       // as read through the name pointer; empty when unreadable
    std::uint32_t race = 0;  // 1 Human, 2 Orc, 3 Undead, 4 Night Elf
    std::uint32_t color = 0;  // 0 to 27
    std::uint32_t team = 0;   // 0 to 23
    std::uint32_t slot_state = 0;
    bool is_ai = false;
    bool picked_random = false;
    std::uint64_t addr = 0;  // the slot address (the race field)

    bool operator==(const MemPlayer&) const = default;
};

// MemPlayer { name: "...", race: 1, color: 0, team: 0, slot_state: 1, is_ai: false, picked_random: false, addr: ... }
std::string debug_form(const MemPlayer& player);

}  // namespace tarvo
