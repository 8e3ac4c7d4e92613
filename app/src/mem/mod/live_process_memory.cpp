/*
 * Classifies the live process's region map against its module; no map gives no regions.
 */
#include "mem/mod/live_process_memory.h"

namespace tarvo {

std::vector<platform::RegionInfo> LiveProcessMemory::regions() const {
    auto maps = process_.maps();
    if (!maps) return {};
    return platform::classify_regions(*maps, module_base_, module_size_);
}

}  // namespace tarvo
