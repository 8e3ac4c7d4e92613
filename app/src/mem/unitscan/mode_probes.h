// --modesnap <file> and --modediff <file>: finding the bytes of the game
// image that encode a mode of the client.
//
// --modesnap records every image byte that holds 1, 2, 3 or 4 and still holds
// it 2 s later, and writes them to the file as 5-byte records (u32 image
// offset little-endian, u8 value), ascending by offset, in one write. Waits:
// one of 2 s. Sample report:
//   48213 steady small byte(s) in 2.0135s, 235 KB written to menu.bin
//   now switch the client to the other mode and run --modediff menu.bin
//
// --modediff samples the recorded bytes twice, 2 s apart, and lists those
// that now hold still at another value, the 0/1 flips first. Waits: one of 2 s.
//   recorded 48213 byte(s); 120 are moving now, 3 held still and changed (2.01s)
//     rva 0x0001a2b0  1 -> 0
//
// Both work on the first client only, and take the path as the bytes given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mem/mod/game_client.h"
#include "mem/unitscan/probe_context.h"

namespace tarvo {

// One byte of the snapshot file.
struct ModeByte {
    std::uint32_t offset = 0;  // from the module base
    std::uint8_t value = 0;

    bool operator==(const ModeByte&) const = default;
};

inline constexpr std::size_t kModeRecordBytes = 5;

std::vector<std::uint8_t> encode_mode_bytes(const std::vector<ModeByte>& bytes);
// Whole records only: 1 to 4 trailing bytes are ignored.
std::vector<ModeByte> decode_mode_bytes(std::string_view file);

// The bytes now at the image offsets, which must ascend; none where the
// chunk did not read, and for an offset below its predecessor.
std::vector<std::optional<std::uint8_t>> sample_bytes_at_rvas(const GameClient& client,
                                                              const std::vector<std::uint32_t>& offsets);

std::string cli_modesnap(const ProbeContext& context, const std::string& path);
std::string cli_modediff(const ProbeContext& context, const std::string& path);

}  // namespace tarvo
