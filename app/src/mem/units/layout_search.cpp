#include "mem/units/layout_search.h"

#include <algorithm>
#include <unordered_set>

#include "mem/units/byte_fields.h"
#include "mem/units/game_codes.h"
#include "mem/units/object_lists.h"

namespace tarvo {

namespace {

constexpr std::size_t kLastFieldOffset = 2300;
constexpr std::uint32_t kLow31 = 0x7FFFFFFF;
constexpr std::uint32_t kIllusionBit = 0x40000000;
constexpr std::uint32_t kMaxPlayerIndex = 32;

bool is_neutral_player(std::uint32_t value) { return value >= 24 && value <= 27; }

bool contains(const std::vector<std::uint32_t>& values, std::uint32_t value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// 10 x part >= 9 x whole: at least 90 %.
bool at_least_90_percent(std::size_t part, std::size_t whole) { return 10 * part >= 9 * whole; }

bool every_snapshot_has_type_text(const std::vector<Snapshot>& snapshots, std::size_t offset) {
    return std::all_of(snapshots.begin(), snapshots.end(), [&](const Snapshot& snapshot) {
        auto id = u32_at(snapshot, offset);
        return id && fourcc_text(*id);
    });
}

// The most frequent value; on a tie the one met last.
std::pair<std::uint32_t, std::size_t> most_frequent(const std::vector<std::uint32_t>& values) {
    std::vector<std::pair<std::uint32_t, std::size_t>> counts;  // in order of first appearance
    for (std::uint32_t value : values) {
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == value; });
        if (it == counts.end()) counts.push_back({value, 1});
        else ++it->second;
    }
    std::pair<std::uint32_t, std::size_t> best{0, 0};
    for (const auto& count : counts) {
        if (count.second >= best.second) best = count;
    }
    return best;
}

}  // namespace

std::vector<std::size_t> layout_field_offsets() {
    std::vector<std::size_t> offsets;
    for (std::size_t offset = 0; offset <= kLastFieldOffset; offset += 4) offsets.push_back(offset);
    return offsets;
}

std::size_t count_distinct_u32_at(const std::vector<Snapshot>& snapshots, std::size_t offset) {
    std::unordered_set<std::uint32_t> distinct;
    for (const Snapshot& snapshot : snapshots) {
        if (auto value = u32_at(snapshot, offset)) distinct.insert(*value);
    }
    return distinct.size();
}

std::optional<std::size_t> find_type_id_offset(const std::vector<Snapshot>& snapshots) {
    bool all_long = std::all_of(snapshots.begin(), snapshots.end(),
                                [](const Snapshot& s) { return s.size() > kUnitTypeIdOffset + 3; });
    if (all_long && every_snapshot_has_type_text(snapshots, kUnitTypeIdOffset) &&
        count_distinct_u32_at(snapshots, kUnitTypeIdOffset) > 1) {
        return kUnitTypeIdOffset;
    }
    for (std::size_t offset : layout_field_offsets()) {
        if (every_snapshot_has_type_text(snapshots, offset) && count_distinct_u32_at(snapshots, offset) > 1) {
            return offset;
        }
    }
    return std::nullopt;
}

std::optional<OwnerFieldTest> test_owner_offset(const std::vector<Snapshot>& snapshots,
                                                const std::vector<std::uint32_t>& colors, std::size_t offset) {
    if (count_distinct_u32_at(snapshots, offset) <= 1) return std::nullopt;
    std::size_t values = 0;
    std::size_t matching = 0;
    std::unordered_set<std::uint32_t> present;
    for (const Snapshot& snapshot : snapshots) {
        auto value = u32_at(snapshot, offset);
        if (!value) continue;
        ++values;
        std::uint32_t low = *value & kLow31;
        if (contains(colors, low)) {
            ++matching;
            present.insert(low);
        } else if (is_neutral_player(low)) {
            ++matching;
        }
    }
    if (!at_least_90_percent(matching, values)) return std::nullopt;
    return OwnerFieldTest{present.size(), matching, offset};
}

std::optional<OwnerFieldTest> find_owner_field_offset(std::span<const std::size_t> offsets,
                                                      const std::vector<Snapshot>& snapshots,
                                                      const std::vector<std::uint32_t>& colors) {
    for (std::size_t offset : offsets) {
        if (auto test = test_owner_offset(snapshots, colors, offset)) return test;
    }
    return std::nullopt;
}

std::optional<std::size_t> find_owner_offset(const std::vector<Snapshot>& snapshots,
                                             const std::vector<std::uint32_t>& colors) {
    const std::vector<std::size_t> offsets = layout_field_offsets();
    auto best = find_owner_field_offset(offsets, snapshots, colors);
    if (!best) return std::nullopt;
    for (std::size_t offset : offsets) {
        if (offset <= best->offset) continue;
        auto test = test_owner_offset(snapshots, colors, offset);
        if (!test) continue;
        // Later offsets win only when strictly better: on a full tie the lower offset stays.
        if (test->colors_present > best->colors_present ||
            (test->colors_present == best->colors_present && test->matching_values > best->matching_values)) {
            best = test;
        }
    }
    return best->offset;
}

std::optional<std::size_t> find_player_index_offset(const std::vector<Snapshot>& snapshots,
                                                    const std::vector<std::uint32_t>& colors,
                                                    std::size_t owner_offset) {
    // Owner groups in order of first appearance: snapshots whose owner value is a lineup colour.
    std::vector<std::uint32_t> owners;
    std::vector<std::vector<const Snapshot*>> groups;
    for (const Snapshot& snapshot : snapshots) {
        auto owner = u32_at(snapshot, owner_offset);
        if (!owner || !contains(colors, *owner)) continue;
        auto it = std::find(owners.begin(), owners.end(), *owner);
        if (it == owners.end()) {
            owners.push_back(*owner);
            groups.push_back({&snapshot});
        } else {
            groups[static_cast<std::size_t>(it - owners.begin())].push_back(&snapshot);
        }
    }
    if (groups.size() < 2) return std::nullopt;

    for (std::size_t offset : layout_field_offsets()) {
        if (offset == owner_offset) continue;
        std::vector<std::uint32_t> found;
        bool passes = true;
        for (const auto& group : groups) {
            std::vector<std::uint32_t> values;
            for (const Snapshot* snapshot : group) {
                if (auto value = u32_at(*snapshot, offset)) values.push_back(*value);
            }
            if (values.empty()) {
                passes = false;
                break;
            }
            auto [value, count] = most_frequent(values);
            if (value > kMaxPlayerIndex || !at_least_90_percent(count, values.size())) {
                passes = false;
                break;
            }
            found.push_back(value);
        }
        if (!passes) continue;
        std::unordered_set<std::uint32_t> distinct(found.begin(), found.end());
        if (distinct.size() != found.size()) continue;
        bool differs_from_owner = false;
        for (std::size_t g = 0; g < groups.size(); ++g) differs_from_owner |= found[g] != owners[g];
        if (differs_from_owner) return offset;
    }
    return std::nullopt;
}

std::optional<std::size_t> find_illusion_flag_offset(
    const std::vector<std::pair<const Snapshot*, const Snapshot*>>& pairs) {
    if (pairs.empty()) return std::nullopt;
    for (std::size_t offset : layout_field_offsets()) {
        bool all_differ = std::all_of(pairs.begin(), pairs.end(), [&](const auto& pair) {
            auto a = u32_at(*pair.first, offset);
            auto b = u32_at(*pair.second, offset);
            return a && b && ((*a ^ *b) & kIllusionBit) != 0;
        });
        if (all_differ) return offset;
    }
    return std::nullopt;
}

}  // namespace tarvo
