// Finding the fields of unit objects from a sample of unit snapshots: the type
// id, the owner, the player index and the illusion flag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace tarvo {

using Snapshot = std::vector<std::uint8_t>;

// The candidate field offsets 0, 4 ... 2300 (576 of them).
std::vector<std::size_t> layout_field_offsets();

// Distinct u32 values at the offset among the snapshots long enough to hold one.
std::size_t count_distinct_u32_at(const std::vector<Snapshot>& snapshots, std::size_t offset);

// The type id offset: 112 when every snapshot holds a type id with a text
// there and they are not all the same; else the first candidate offset that
// does.
std::optional<std::size_t> find_type_id_offset(const std::vector<Snapshot>& snapshots);

struct OwnerFieldTest {
    std::size_t colors_present = 0;   // lineup colours among the values
    std::size_t matching_values = 0;  // values that are a lineup colour or a neutral player
    std::size_t offset = 0;

    bool operator==(const OwnerFieldTest&) const = default;
};

// Whether the offset can be the owner field: more than one distinct value, at
// least 90 % of them lineup colours or neutral players (24 to 27) in their low
// 31 bits.
std::optional<OwnerFieldTest> test_owner_offset(const std::vector<Snapshot>& snapshots,
                                                const std::vector<std::uint32_t>& colors, std::size_t offset);
// The first of the offsets that passes.
std::optional<OwnerFieldTest> find_owner_field_offset(std::span<const std::size_t> offsets,
                                                      const std::vector<Snapshot>& snapshots,
                                                      const std::vector<std::uint32_t>& colors);
// The owner offset: among the first passing offset and every passing one
// after it, the most colours present, then the most matching values, then the
// lowest offset.
std::optional<std::size_t> find_owner_offset(const std::vector<Snapshot>& snapshots,
                                             const std::vector<std::uint32_t>& colors);

// The player index offset: a field that takes one small value (at most 32) per
// owner, different for every owner and not merely a copy of the owner. Needs
// at least two owners with units.
std::optional<std::size_t> find_player_index_offset(const std::vector<Snapshot>& snapshots,
                                                    const std::vector<std::uint32_t>& colors,
                                                    std::size_t owner_offset);

// The first offset at which the two snapshots of every pair differ in bit 30.
std::optional<std::size_t> find_illusion_flag_offset(
    const std::vector<std::pair<const Snapshot*, const Snapshot*>>& pairs);

}  // namespace tarvo
