#include "mem/units/marker_scan.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "mem/mod/memory_region.h"
#include "mem/mod/process_read.h"
#include "mem/mod/region_scan.h"

namespace tarvo {

namespace {

constexpr std::size_t kScanWindowBytes = std::size_t{1} << 20;
constexpr std::size_t kRegistryMarkerOverlap = 16;

}  // namespace

void find_marker(const Marker& marker, std::uint64_t window_address, std::span<const std::uint8_t> bytes,
                 std::vector<std::uint64_t>& hits) {
    if (bytes.size() < marker.size()) return;
    const std::uint8_t* data = bytes.data();
    const std::size_t last = bytes.size() - marker.size();  // the last position with 8 bytes left
    std::size_t at = 0;
    while (at <= last) {
        const void* first = std::memchr(data + at, marker[0], last - at + 1);
        if (first == nullptr) break;
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(first) - data);
        if (std::memcmp(data + at, marker.data(), marker.size()) == 0) hits.push_back(window_address + at);
        ++at;
    }
}


std::vector<std::uint64_t> scan_marker(const GameClient& client, const Marker& marker, std::size_t overlap,
                                       ScanPriority priority) {
    const ScanWindows windows{kScanWindowBytes, overlap};
    // One large heap would otherwise be read by one worker while the others idle.
    std::vector<MemoryRegion> pieces =
        cut_into_pieces(list_memory_regions(client, true), scan_piece_bytes(windows), windows.overlap_bytes);
    std::vector<std::uint64_t> hits = scan_regions_windowed(
        memory_of(client), pieces, windows,
        [&marker](std::uint64_t address, std::span<const std::uint8_t> bytes, std::vector<std::uint64_t>& found) {
            find_marker(marker, address, bytes, found);
        },
        priority);
    // The scan hands its hits back sorted and without repeats.
    hits.erase(hits.begin(), std::lower_bound(hits.begin(), hits.end(), std::uint64_t{32}));
    return hits;
}

std::vector<std::uint64_t> scan_registry_markers(const GameClient& client) {
    return scan_marker(client, kRegistryMarker, kRegistryMarkerOverlap);
}


}  // namespace tarvo
