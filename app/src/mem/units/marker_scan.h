// Searches of the client's private memory for the 8-byte markers that sit
// inside the game's registry nodes and resource records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "mem/mod/game_client.h"
#include "mem/mod/region_scan.h"

namespace tarvo {

using Marker = std::array<std::uint8_t, 8>;

// 32 bytes into a registry list node.
inline constexpr Marker kRegistryMarker = {0x66, 0x64, 0x61, 0x5E, 0x66, 0x64, 0x61, 0x5E};
// 32 bytes into a resource record.
inline constexpr Marker kEconomyMarker = {0x6F, 0x72, 0x70, 0x5E, 0x67, 0x6C, 0x66, 0x60};

// The marker test of one window: appends the address of every position at
// which the whole marker lies within `bytes`.
void find_marker(const Marker& marker, std::uint64_t window_address, std::span<const std::uint8_t> bytes,
                 std::vector<std::uint64_t>& hits);

// Every address of the marker in the client's private committed memory, read
// by the scan workers in 1 MiB windows that overlap by `overlap` bytes (a
// large region cut into pieces that overlap as much):
// ascending, each once, none below 32 (the marker lies 32 bytes into its record).
std::vector<std::uint64_t> scan_marker(const GameClient& client, const Marker& marker, std::size_t overlap,
                                       ScanPriority priority = ScanPriority::normal);

// The registry marker hits (windows overlap by 16 bytes).
std::vector<std::uint64_t> scan_registry_markers(const GameClient& client);

}  // namespace tarvo
