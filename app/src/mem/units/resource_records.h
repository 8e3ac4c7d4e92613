// The players' resource records (gold, lumber, food cap, food used), found by
// the economy marker scan over all private committed memory. Scanning a real
// client's 1 to 3 GiB on every full read would take a core's worth of CPU from
// the game for the whole match, so the records a full scan finds are
// remembered: later reads check them with one batched read (marker in place,
// kind 1, 2, 4 or 5, owner a player node's) and take their values. A full
// scan runs when nothing is remembered, when a record no longer checks out,
// when the client or the match changed, and otherwise every 20 s, to find
// the records created since. (At two reads a second, a scan every 10 s would
// alone cost 5 % of scanning on every read.) The values are those a full scan
// gives, but for a record created since the last scan, which counts from the
// next one.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "mem/mod/game_client.h"
#include "mem/units/unit_reader_state.h"

namespace tarvo {

// How long between two full scans while the remembered records check out.
inline constexpr std::chrono::seconds kResourceRescanInterval{20};

// One resource record of a player.
struct ResourceValue {
    std::uint32_t color = 0;
    std::uint32_t kind = 0;  // 1 gold, 2 lumber, 4 food cap, 5 food used
    std::uint32_t value = 0;

    bool operator==(const ResourceValue&) const = default;
};

// The resource records of the players the state's player nodes name, in
// address order (of two records of one colour and kind the later counts).
// Empty without player nodes. Keeps the records in the state's `resources`.
std::vector<ResourceValue> read_resource_values(UnitReaderState& state, const GameClient& client);

}  // namespace tarvo
