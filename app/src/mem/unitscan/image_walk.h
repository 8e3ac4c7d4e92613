// The walk over the game's executable image that the mode probes make in
// every pass: 64 KiB chunks from the module base, in ascending order, one
// read each; a chunk that does not read whole is skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "mem/mod/game_client.h"

namespace tarvo {

inline constexpr std::size_t kImageChunkBytes = 0x10000;

// Calls `visit` for every chunk that read whole, with its offset from the
// module base. The bytes are valid only during the call.
void walk_image_chunks(const GameClient& client,
                       const std::function<void(std::uint32_t chunk_offset, std::span<const std::uint8_t> bytes)>& visit);

}  // namespace tarvo
