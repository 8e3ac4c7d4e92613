/*
 * Reads the client's module image from its base in fixed-size chunks through one reused buffer.
 * Each chunk that reads in full goes to the visitor with its offset, and a short or failed read
 * skips only that chunk.
 */
#include "mem/unitscan/image_walk.h"

#include <algorithm>
#include <vector>

#include "mem/mod/process_read.h"

namespace tarvo {

void walk_image_chunks(const GameClient& client,
                       const std::function<void(std::uint32_t chunk_offset, std::span<const std::uint8_t> bytes)>& visit) {
    const ProcessMemory& memory = memory_of(client);
    std::vector<std::uint8_t> buffer(kImageChunkBytes);
    for (std::uint64_t offset = 0; offset < client.module_size; offset += kImageChunkBytes) {
        // The last chunk is shorter when module_size is not a multiple of 0x10000. For example,
        // 0x18000 gives 0x10000 and then 0x8000.
        auto length = static_cast<std::size_t>(std::min<std::uint64_t>(client.module_size - offset, kImageChunkBytes));
        std::span<std::uint8_t> chunk(buffer.data(), length);
        ReadOutcome outcome = memory.read(client.module_base + offset, chunk);
        if (outcome.ok && outcome.count == length) visit(static_cast<std::uint32_t>(offset), chunk);
    }
}

}  // namespace tarvo
