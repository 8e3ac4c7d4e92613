/*
 * Filters a memory's region list down to readable, non-empty private regions, plus image regions
 * unless private_only is set, keeping the order regions() gives.
 */
#include "mem/mod/memory_region.h"

#include "mem/mod/process_read.h"

namespace tarvo {

std::vector<MemoryRegion> list_memory_regions(const ProcessMemory& memory, bool private_only) {
    std::vector<MemoryRegion> regions;
    for (const platform::RegionInfo& info : memory.regions()) {
        if (info.access != platform::RegionAccess::readable || info.size == 0) continue;
        bool is_private = info.kind == platform::RegionKind::private_memory;
        bool is_image = info.kind == platform::RegionKind::image;
        // Private regions always pass; image regions pass only when private_only is false; every
        // other kind is dropped.
        if (!is_private && (private_only || !is_image)) continue;
        regions.push_back({info.base, info.size, is_private});
    }
    return regions;
}

std::vector<MemoryRegion> list_memory_regions(const GameClient& client, bool private_only) {
    return list_memory_regions(memory_of(client), private_only);
}

}  // namespace tarvo
