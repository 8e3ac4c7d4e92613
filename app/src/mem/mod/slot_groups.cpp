#include "mem/mod/slot_groups.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <unordered_set>

#include "mem/mod/parallel_indices.h"
#include "mem/mod/process_read.h"
#include "mem/mod/slot_record.h"

namespace tarvo {

namespace {

constexpr std::size_t kGroupOffsets = (kLastGroupOffset - kFirstGroupOffset) / 8 + 1;  // 63

// What the grouping needs of one hit: its record (as read_slot_record reads
// it) and the valid pointers at the group offsets (0 where none).
struct HitRead {
    std::uint64_t slot = 0;
    std::optional<MemPlayer> record;
    std::array<std::uint64_t, kGroupOffsets> pointers{};
};

void take_pointers(std::span<const std::uint8_t> words, HitRead& hit) {
    for (std::size_t o = 0; o < kGroupOffsets && (o + 1) * 8 <= words.size(); ++o) {
        std::uint64_t value;
        std::memcpy(&value, words.data() + o * 8, sizeof value);
        if (is_user_pointer(value)) hit.pointers[o] = value;
    }
}

// One read of [A - 32, A + 512) where it can: the record and the words after
// it. A read that stops before A + 8 is followed by one of the words alone.
HitRead read_hit(const GameClient& client, std::uint64_t slot) {
    HitRead hit;
    hit.slot = slot;
    constexpr std::size_t kWordsStart = kSlotColorBack + kFirstGroupOffset;
    if (slot >= kSlotColorBack) {
        auto bytes = read_process_bytes_partial(client, slot - kSlotColorBack, kWordsStart + kLastGroupOffset);
        if (bytes && bytes->size() >= kSlotRecordBytes) {
            hit.record = decode_slot_record(slot, std::span<const std::uint8_t, kSlotRecordBytes>(bytes->data(),
                                                                                                kSlotRecordBytes));
        }
        if (bytes && bytes->size() > kWordsStart) {
            take_pointers(std::span(*bytes).subspan(kWordsStart), hit);
            return hit;
        }
    }
    if (auto words = read_process_bytes_partial(client, slot + kFirstGroupOffset, kLastGroupOffset)) {
        take_pointers(*words, hit);
    }
    return hit;
}

// The hits that take part, with their pointers laid out offset by offset, so
// that grouping one offset reads one contiguous row.
class WorkingSlots {
public:
    WorkingSlots(const GameClient& client, const std::vector<std::uint64_t>& hits) {
        constexpr std::size_t kBlock = 256;
        std::vector<HitRead> all(hits.size());
        for_each_index_in_parallel((hits.size() + kBlock - 1) / kBlock, [&](std::size_t block, std::size_t) {
            for (std::size_t i = block * kBlock; i < std::min(hits.size(), (block + 1) * kBlock); ++i) {
                all[i] = read_hit(client, hits[i]);
            }
        });
        auto occupied = [](const HitRead& hit) { return hit.record && hit.record->slot_state != 0; };
        if (std::count_if(all.begin(), all.end(), occupied) >= 2) std::erase_if(all, std::not_fn(occupied));

        slots_.reserve(all.size());
        colors_.reserve(all.size());
        pointers_.resize(kGroupOffsets * all.size());
        for (std::size_t i = 0; i < all.size(); ++i) {
            slots_.push_back(all[i].slot);
            colors_.push_back(all[i].record ? static_cast<int>(all[i].record->color) : -1);
            for (std::size_t o = 0; o < kGroupOffsets; ++o) pointers_[o * all.size() + i] = all[i].pointers[o];
        }
    }

    std::size_t size() const { return slots_.size(); }
    std::uint64_t slot(std::size_t i) const { return slots_[i]; }
    // The colour of a slot whose record read (below 28), else -1.
    int color(std::size_t i) const { return colors_[i]; }
    // The valid pointers at one offset, one per slot (0 where none).
    std::span<const std::uint64_t> pointers_at(std::size_t offset_index) const {
        return std::span(pointers_).subspan(offset_index * size(), size());
    }

private:
    std::vector<std::uint64_t> slots_;
    std::vector<int> colors_;
    std::vector<std::uint64_t> pointers_;
};

// Every member's record read, and no two share a colour.
bool is_valid_group(const WorkingSlots& slots, std::span<const std::size_t> members) {
    std::uint32_t colors = 0;
    for (std::size_t member : members) {
        int color = slots.color(member);
        if (color < 0 || (colors >> color & 1)) return false;
        colors |= std::uint32_t{1} << color;
    }
    return true;
}

struct GroupHash {
    std::size_t operator()(const SlotGroup& group) const {
        std::size_t hash = group.size();
        for (std::uint64_t slot : group) hash = hash * 0x9E3779B97F4A7C15ull ^ std::hash<std::uint64_t>{}(slot);
        return hash;
    }
};

// The groups at one offset, by ascending pointer value: the (pointer, slot)
// pairs sorted once, then each run of equal pointers.
std::vector<SlotGroup> groups_at_offset(const WorkingSlots& slots, std::size_t offset_index) {
    std::span<const std::uint64_t> row = slots.pointers_at(offset_index);
    std::vector<std::pair<std::uint64_t, std::size_t>> pointers;  // (pointer value, index in slots)
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (row[i] != 0) pointers.push_back({row[i], i});
    }
    std::sort(pointers.begin(), pointers.end());
    std::vector<SlotGroup> groups;
    std::vector<std::size_t> members;
    for (std::size_t run = 0; run < pointers.size();) {
        std::size_t end = run;
        while (end < pointers.size() && pointers[end].first == pointers[run].first) ++end;
        if (end - run >= 2 && end - run <= kMaxGroupSlots) {
            members.clear();
            for (std::size_t k = run; k < end; ++k) members.push_back(pointers[k].second);
            if (is_valid_group(slots, members)) {
                SlotGroup group;
                for (std::size_t member : members) group.push_back(slots.slot(member));
                std::sort(group.begin(), group.end());
                groups.push_back(std::move(group));
            }
        }
        run = end;
    }
    return groups;
}

}  // namespace

std::vector<SlotGroup> find_slot_groups(const GameClient& client, const std::vector<std::uint64_t>& hits) {
    WorkingSlots slots(client, hits);
    std::vector<std::vector<SlotGroup>> by_offset(kGroupOffsets);
    for_each_index_in_parallel(kGroupOffsets,
                               [&](std::size_t o, std::size_t) { by_offset[o] = groups_at_offset(slots, o); });
    std::vector<SlotGroup> groups;
    std::unordered_set<SlotGroup, GroupHash> seen;
    for (std::vector<SlotGroup>& offset_groups : by_offset) {
        for (SlotGroup& group : offset_groups) {
            if (seen.insert(group).second) groups.push_back(std::move(group));
        }
    }
    return groups;
}

}  // namespace tarvo
