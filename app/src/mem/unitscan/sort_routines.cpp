/*
 * Implements the shared sort orders. Plain numbers use std::sort. Records use std::stable_sort
 * with a comparator, so records that compare equal keep their arrival order.
 */
#include "mem/unitscan/sort_routines.h"

#include <algorithm>

namespace tarvo {

void sort_u64s(std::vector<std::uint64_t>& values) { std::sort(values.begin(), values.end()); }

void sort_u32s(std::vector<std::uint32_t>& values) { std::sort(values.begin(), values.end()); }

void sort_name_counts_by_count_desc(std::vector<CodeCount>& counts) {
    std::stable_sort(counts.begin(), counts.end(), [](const CodeCount& a, const CodeCount& b) {
        // Ties on count fall back to code, so only elements equal in both count and code rely on
        // stability.
        if (a.count != b.count) return a.count > b.count;
        return a.code < b.code;
    });
}

void sort_name_values_by_name(std::vector<CodeCount>& values) {
    std::stable_sort(values.begin(), values.end(), [](const CodeCount& a, const CodeCount& b) {
        if (a.code != b.code) return a.code < b.code;
        return a.count < b.count;
    });
}

void sort_players_by_colour(std::vector<MemPlayer>& players) {
    // Only color is compared, so players of the same colour keep their arrival order.
    std::stable_sort(players.begin(), players.end(),
                     [](const MemPlayer& a, const MemPlayer& b) { return a.color < b.color; });
}

void sort_holders_by_count_desc(std::vector<RegistryHolder>& holders) {
    std::stable_sort(holders.begin(), holders.end(), [](const RegistryHolder& a, const RegistryHolder& b) {
        // Holders with equal confirmed_count keep their arrival order, since nothing else is
        // compared.
        return a.confirmed_count > b.confirmed_count;
    });
}

void sort_value_counts_by_value(std::vector<ValueCount>& counts) {
    std::stable_sort(counts.begin(), counts.end(),
                     [](const ValueCount& a, const ValueCount& b) { return a.value < b.value; });
}

void sort_regions_by_base(std::vector<MemoryRegion>& regions) {
    std::stable_sort(regions.begin(), regions.end(),
                     [](const MemoryRegion& a, const MemoryRegion& b) { return a.base < b.base; });
}

void sort_mode_changes(std::vector<ModeChange>& changes) {
    // Group 0 holds changes whose two bytes are both 0 or 1. Recorded 1 with current 0 is group 0;
    // recorded 0 with current 2 is group 1.
    auto group = [](const ModeChange& change) { return change.recorded > 1 || change.current > 1 ? 1 : 0; };
    std::stable_sort(changes.begin(), changes.end(), [&](const ModeChange& a, const ModeChange& b) {
        if (group(a) != group(b)) return group(a) < group(b);
        return a.offset < b.offset;
    });
}

}  // namespace tarvo
