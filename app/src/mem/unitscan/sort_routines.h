// The sort orders that several readers and probes share, one named routine
// per order. "Kept" orders are stable: equal elements keep their order of
// arrival. Numbers compare as unsigned, texts bytewise.
#pragma once

#include <cstdint>
#include <vector>

#include "mem/mod/mem_player.h"
#include "mem/mod/memory_region.h"
#include "mem/units/army.h"
#include "mem/units/unit_reader_state.h"

namespace tarvo {

// A value with how often it occurs.
struct ValueCount {
    std::uint32_t value = 0;
    std::uint64_t count = 0;

    bool operator==(const ValueCount&) const = default;
};

// A byte of the game image that held still at another value than recorded.
struct ModeChange {
    std::uint32_t offset = 0;  // from the module base
    std::uint8_t recorded = 0;
    std::uint8_t current = 0;

    bool operator==(const ModeChange&) const = default;
};

// Ascending; equal values are alike, so stability does not matter.
void sort_u64s(std::vector<std::uint64_t>& values);
void sort_u32s(std::vector<std::uint32_t>& values);

// Kept: count descending, then code ascending.
void sort_name_counts_by_count_desc(std::vector<CodeCount>& counts);
// Kept: code ascending, then the number ascending.
void sort_name_values_by_name(std::vector<CodeCount>& values);
// Kept: colour ascending.
void sort_players_by_colour(std::vector<MemPlayer>& players);
// Kept: confirmed instances descending.
void sort_holders_by_count_desc(std::vector<RegistryHolder>& holders);
// Kept: value ascending (the count is not compared).
void sort_value_counts_by_value(std::vector<ValueCount>& counts);
// Kept: base ascending.
void sort_regions_by_base(std::vector<MemoryRegion>& regions);
// Kept: first the flips between 0 and 1 (neither value above 1), then the
// others; each group by offset ascending.
void sort_mode_changes(std::vector<ModeChange>& changes);

}  // namespace tarvo
