// The slot group of a running match, found once by a scan so that later polls
// read the players with a few small reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "mem/mod/game_client.h"
#include "mem/mod/memory_region.h"
#include "mem/mod/seen_slots.h"
#include "mem/mod/watch_candidates.h"

namespace tarvo {

struct SlotAnchor {
    std::size_t client_index = 0;                // the scanned client in the reader's list (set by the reader)
    std::optional<std::uint64_t> watched_offset;  // the offset of the first watch candidate
    std::vector<std::uint64_t> slot_addrs;       // ascending; 2 to 24 slots
    std::vector<WatchCandidate> watch_candidates;  // ascending by offset
    std::uint64_t name_offset = 0;               // back offset of the name pointer; 0 when none was found
    bool name_indirect = false;
    bool watch_frozen = false;                   // set by the reader when a watched value rose

    bool operator==(const SlotAnchor&) const = default;
};

// The anchor among the ascending slot addresses of a scan: the group of 2 to 24
// records with distinct colours that share one pointer at one offset after the
// race field, preferring groups that lead to a battle tag, then larger groups.
std::optional<SlotAnchor> resolve_anchor(const GameClient& client, const std::vector<std::uint64_t>& hits);

// The same for the hits of a scan, from what the scan kept of them; the scan
// kept name words that point into `readable`.
std::optional<SlotAnchor> resolve_anchor(const GameClient& client, const SeenSlots& seen,
                                         const ReadableAddresses& readable);

// Scans the regions and resolves the hits.
std::optional<SlotAnchor> search_regions_for_anchor(const GameClient& client, const std::vector<MemoryRegion>& regions);
// The same over all private memory of the client.
std::optional<SlotAnchor> rescan_for_anchor(const GameClient& client);

}  // namespace tarvo
