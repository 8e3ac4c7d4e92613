// The committed, readable regions of a client's address space.
#pragma once

#include <cstdint>
#include <vector>

#include "mem/mod/game_client.h"
#include "mem/mod/process_memory.h"

namespace tarvo {

struct MemoryRegion {
    std::uint64_t base = 0;
    std::uint64_t size = 0;
    bool is_private = false;

    bool operator==(const MemoryRegion&) const = default;
};

// In ascending address order: private regions, and unless `private_only` also
// image regions; never mapped files or shared memory, never no-access or
// guard regions.
std::vector<MemoryRegion> list_memory_regions(const ProcessMemory& memory, bool private_only);
std::vector<MemoryRegion> list_memory_regions(const GameClient& client, bool private_only);

}  // namespace tarvo
