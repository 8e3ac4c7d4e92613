// The watched value: a u32 behind the race field that all slots of a running
// match share, a whole number of thousands that changes while the match runs.
#pragma once

#include <cstdint>
#include <vector>

#include "mem/mod/game_client.h"

namespace tarvo {

struct WatchCandidate {
    std::uint64_t offset = 0;  // after the slot address
    std::uint32_t value = 0;   // what every readable slot held there when last seen

    bool operator==(const WatchCandidate&) const = default;
};

// 1000 to 10800000 and a multiple of 1000.
bool is_watch_value(std::uint32_t value);

// For each slot, in order, the u32 at slot + offset when it reads and is a
// watch value; other slots add nothing.
std::vector<std::uint32_t> watch_values_at(const GameClient& client, const std::vector<std::uint64_t>& slots,
                                           std::uint64_t offset);

// The offsets 4, 8, ..., 508 at which the slots' watch values exist and are
// all equal, ascending.
std::vector<WatchCandidate> find_watch_candidates(const GameClient& client, const std::vector<std::uint64_t>& slots);

}  // namespace tarvo
