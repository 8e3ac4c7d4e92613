#include "mem/mod/slot_scan.h"

#include <algorithm>

#include <fmt/format.h>

#include "common/standard_streams.h"
#include "mem/mod/process_read.h"
#include "mem/mod/slot_record.h"

namespace tarvo {

std::vector<std::uint64_t> scan_regions_parallel(const GameClient& client, const std::vector<MemoryRegion>& regions) {
    // Each worker stops collecting once it holds the cap: its own list then
    // grows by at most one window's hits past it.
    auto capped = [](std::uint64_t window_address, std::span<const std::uint8_t> bytes,
                     std::vector<std::uint64_t>& hits) {
        if (hits.size() < kMaxSlotHits) scan_player_slots(window_address, bytes, hits);
    };
    std::vector<std::uint64_t> hits = scan_regions_windowed(
        memory_of(client), cut_into_pieces(regions, kScanPieceBytes, kSlotScanWindows.overlap_bytes),
        kSlotScanWindows, capped);
    if (hits.size() > kMaxSlotHits) {
        hits.resize(kMaxSlotHits);
        write_stdout(fmt::format("mem: slot search stopped at {} candidate records; this memory holds more than any "
                                 "game does\n",
                                 kMaxSlotHits));
    }
    return hits;
}

std::vector<std::uint64_t> scan_observer_regions(const GameClient& client, const std::vector<MemoryRegion>& regions) {
    return scan_regions_in_order(memory_of(client), regions, kSlotScanWindows, scan_observer_slots);
}

}  // namespace tarvo
