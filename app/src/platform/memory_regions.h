// The address space of a process as a list of classed regions.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/process_maps.h"

namespace tarvo::platform {

enum class RegionKind {
    private_memory,  // anonymous memory, heap, stacks
    image,           // a loaded executable image
    mapped,          // shared memory and other mapped files
};

enum class RegionAccess {
    readable,
    no_access,
    guard,
};

struct RegionInfo {
    std::uint64_t base = 0;
    std::uint64_t size = 0;
    RegionKind kind = RegionKind::private_memory;
    RegionAccess access = RegionAccess::readable;
};

// Classes the lines of a memory map. Everything inside [image_base,
// image_base + image_size) belongs to the game's image, also the anonymous
// parts of it (Wine maps only some sections from the file); a line that
// crosses that range is split at its ends. Other file-backed private lines
// are image when their file is mapped executable somewhere (a loaded
// library), else mapped; shared lines are always mapped. Lines without read
// access are no-access.
std::vector<RegionInfo> classify_regions(const std::vector<MapsEntry>& maps, std::uint64_t image_base,
                                         std::uint64_t image_size);

}  // namespace tarvo::platform
