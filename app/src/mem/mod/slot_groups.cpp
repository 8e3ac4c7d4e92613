#include "mem/mod/slot_groups.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <span>
#include <unordered_set>

#include "mem/mod/batch_read.h"
#include "mem/mod/parallel_indices.h"
#include "mem/mod/process_read.h"
#include "mem/mod/slot_record.h"

namespace tarvo {

namespace {

constexpr std::size_t kGroupOffsets = (kLastGroupOffset - kFirstGroupOffset) / 8 + 1;  // 63
constexpr unsigned kIndexBits = 17;
static_assert(kMaxGroupedHits == std::size_t{1} << kIndexBits);
static_assert(kMaxUserPointer >> (64 - kIndexBits) == 0);

constexpr std::size_t kWordsStart = kSlotColorBack + kFirstGroupOffset;

// The hits with what grouping needs of each: its colour when its record reads
// (as read_slot_record reads it), whether its slot state is not 0, and the
// valid pointers at the group offsets (0 where none), laid out offset by
// offset so that grouping one offset reads one contiguous row. When at least
// two hits are occupied, the others take no part: their pointers are cleared.
class WorkingSlots {
public:
    WorkingSlots(const GameClient& client, std::span<const std::uint64_t> hits)
        : slots_(hits.begin(), hits.end()),
          colors_(hits.size(), -1),
          occupied_(hits.size(), 0),
          pointers_(kGroupOffsets * hits.size()) {
        // A block of hits is one batched read.
        constexpr std::size_t kBlock = 256;
        for_each_index_in_parallel((hits.size() + kBlock - 1) / kBlock, [&](std::size_t block, std::size_t) {
            const std::size_t first = block * kBlock;
            read_hits(client, first, std::min(hits.size(), first + kBlock));
        });
        const auto occupied = static_cast<std::size_t>(std::count(occupied_.begin(), occupied_.end(), 1));
        if (occupied < 2) return;
        for (std::size_t i = 0; i < size(); ++i) {
            if (occupied_[i]) continue;
            for (std::size_t o = 0; o < kGroupOffsets; ++o) pointers_[o * size() + i] = 0;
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
    // One read of [A - 32, A + 512) per hit where it can: the record and the
    // words after it. A read that stops before A + 8 is followed by one of the
    // words alone.
    void read_hits(const GameClient& client, std::size_t first, std::size_t end) {
        ReadBatch batch;
        std::vector<std::size_t> request_of(end - first, SIZE_MAX);
        for (std::size_t i = first; i < end; ++i) {
            if (slots_[i] >= kSlotColorBack) {
                request_of[i - first] = batch.add(slots_[i] - kSlotColorBack, kWordsStart + kLastGroupOffset);
            }
        }
        batch.read(memory_of(client));
        for (std::size_t i = first; i < end; ++i) {
            std::span<const std::uint8_t> bytes;
            if (request_of[i - first] != SIZE_MAX) bytes = batch.bytes(request_of[i - first]);
            if (bytes.size() >= kSlotRecordBytes) {
                if (auto record = decode_slot_record(slots_[i], bytes.first<kSlotRecordBytes>())) {
                    colors_[i] = static_cast<int>(record->color);
                    occupied_[i] = record->slot_state != 0;
                }
            }
            if (bytes.size() > kWordsStart) {
                take_pointers(i, bytes.subspan(kWordsStart));
            } else if (auto words = read_process_bytes_partial(client, slots_[i] + kFirstGroupOffset, kLastGroupOffset)) {
                take_pointers(i, *words);
            }
        }
    }

    void take_pointers(std::size_t i, std::span<const std::uint8_t> words) {
        for (std::size_t o = 0; o < kGroupOffsets && (o + 1) * 8 <= words.size(); ++o) {
            std::uint64_t value;
            std::memcpy(&value, words.data() + o * 8, sizeof value);
            if (is_user_pointer(value)) pointers_[o * size() + i] = value;
        }
    }

    std::vector<std::uint64_t> slots_;
    std::vector<int> colors_;
    std::vector<std::uint8_t> occupied_;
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
    // (pointer value << kIndexBits) | index in slots: user pointers have 47
    // bits, and sorting plain words is faster than sorting pairs.
    std::vector<std::uint64_t> pointers;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (row[i] != 0) pointers.push_back(row[i] << kIndexBits | i);
    }
    std::sort(pointers.begin(), pointers.end());
    std::vector<SlotGroup> groups;
    std::vector<std::size_t> members;
    for (std::size_t run = 0; run < pointers.size();) {
        std::size_t end = run;
        while (end < pointers.size() && pointers[end] >> kIndexBits == pointers[run] >> kIndexBits) ++end;
        if (end - run >= 2 && end - run <= kMaxGroupSlots) {
            members.clear();
            for (std::size_t k = run; k < end; ++k) members.push_back(pointers[k] & (kMaxGroupedHits - 1));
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
    WorkingSlots slots(client, std::span(hits).first(std::min(hits.size(), kMaxGroupedHits)));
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
