// The first steps of the anchor resolution: each hit of a slot scan is read
// once (or taken from what the scan kept of it), and the hits are grouped by
// the pointers they share after the race field. The work grows as n log n in
// the number of hits, whatever memory holds (a sort per offset, a hash set of
// groups), and runs on the scan's workers.
#pragma once

#include <cstdint>
#include <vector>

#include "mem/mod/game_client.h"

namespace tarvo {

struct SeenSlots;

// Slot addresses, ascending.
using SlotGroup = std::vector<std::uint64_t>;

// The slots of one match share a pointer at one of these offsets after the race field.
inline constexpr std::uint64_t kFirstGroupOffset = 8;
inline constexpr std::uint64_t kLastGroupOffset = 504;
inline constexpr std::size_t kMaxGroupSlots = 24;

// The most hits grouped: the first this many (the slot search keeps no more).
inline constexpr std::size_t kMaxGroupedHits = std::size_t{1} << 17;

// Among the ascending hits (the first kMaxGroupedHits of them) whose record
// reads with a slot state other than 0 (all hits when fewer than two do), the
// groups of 2 to 24 with pairwise different colours whose members hold one
// pointer value at one offset: by ascending offset, then ascending pointer
// value; a group that an earlier offset gave already is left out.
std::vector<SlotGroup> find_slot_groups(const GameClient& client, const std::vector<std::uint64_t>& hits);
// The same for the hits of a scan, with what the scan kept of them.
std::vector<SlotGroup> find_slot_groups(const GameClient& client, const SeenSlots& seen);

}  // namespace tarvo
