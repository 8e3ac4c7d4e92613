// Searches of a client's memory for slot records.
#pragma once

#include <cstdint>
#include <vector>

#include "mem/mod/game_client.h"
#include "mem/mod/memory_region.h"
#include "mem/mod/region_scan.h"
#include "mem/mod/seen_slots.h"
#include "mem/mod/slot_groups.h"

namespace tarvo {

// The windows of the slot searches: 1 MiB, the next starting 64 bytes before
// the end of the one just read.
inline constexpr ScanWindows kSlotScanWindows{std::size_t{1} << 20, 64};

// The parallel scan hands regions to its workers one by one; a region larger
// than this is cut into pieces first, so that one large heap is not read by a
// single worker while the others idle.
inline constexpr std::uint64_t kScanPieceBytes = scan_piece_bytes(kSlotScanWindows);

// The most hits one slot search keeps. A match has at most 24 slots and a
// game's memory a few thousand records that pass the test by chance; memory
// that holds more is not a game's, and the search stays bounded in time and
// memory whatever a process holds.
inline constexpr std::size_t kMaxSlotHits = kMaxGroupedHits;

// Every address in the regions whose record passes the player record test,
// ascending and each once, with what its window held of it; the regions are
// read by the parallel scan workers. Past kMaxSlotHits it keeps that many
// (the lowest of those its workers collected) and writes one "mem: " line.
// Name words pointing outside `readable` are not kept.
SeenSlots scan_seen_slots(const GameClient& client, const std::vector<MemoryRegion>& regions,
                          const ReadableAddresses& readable);
// The addresses alone.
std::vector<std::uint64_t> scan_regions_parallel(const GameClient& client, const std::vector<MemoryRegion>& regions);

// The observer slot records in the regions, read on the calling thread region
// after region: in the order found, a record inside the overlap of two windows
// twice.
std::vector<std::uint64_t> scan_observer_regions(const GameClient& client, const std::vector<MemoryRegion>& regions);

}  // namespace tarvo
