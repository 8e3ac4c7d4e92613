#include "mem/mod/slot_scan.h"

#include <algorithm>

#include "mem/mod/process_read.h"
#include "mem/mod/slot_record.h"

namespace tarvo {

std::vector<MemoryRegion> cut_into_pieces(const std::vector<MemoryRegion>& regions, std::uint64_t piece_bytes,
                                          std::uint64_t overlap_bytes) {
    std::vector<MemoryRegion> pieces;
    for (const MemoryRegion& region : regions) {
        if (region.size <= piece_bytes + overlap_bytes) {
            pieces.push_back(region);
            continue;
        }
        for (std::uint64_t offset = 0; offset < region.size; offset += piece_bytes) {
            std::uint64_t size = std::min(piece_bytes + overlap_bytes, region.size - offset);
            pieces.push_back({region.base + offset, size, region.is_private});
            if (offset + size >= region.size) break;
        }
    }
    return pieces;
}

std::vector<std::uint64_t> scan_regions_parallel(const GameClient& client, const std::vector<MemoryRegion>& regions) {
    return scan_regions_windowed(memory_of(client),
                                 cut_into_pieces(regions, kScanPieceBytes, kSlotScanWindows.overlap_bytes),
                                 kSlotScanWindows, scan_player_slots);
}

std::vector<std::uint64_t> scan_observer_regions(const GameClient& client, const std::vector<MemoryRegion>& regions) {
    return scan_regions_in_order(memory_of(client), regions, kSlotScanWindows, scan_observer_slots);
}

}  // namespace tarvo
