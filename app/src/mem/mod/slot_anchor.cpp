#include "mem/mod/slot_anchor.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "mem/mod/memory_region.h"
#include "mem/mod/name_candidates.h"
#include "mem/mod/parallel_indices.h"
#include "mem/mod/process_read.h"
#include "mem/mod/slot_record.h"
#include "mem/mod/slot_scan.h"

namespace tarvo {

namespace {

// The slots of one match share a pointer at one of these offsets after the race field.
constexpr std::uint64_t kFirstGroupOffset = 8;
constexpr std::uint64_t kLastGroupOffset = 504;
constexpr std::size_t kMaxGroupSlots = 24;

using SlotGroup = std::vector<std::uint64_t>;

// What a resolution reads of one hit, in one read where it can: the record
// and the words after it that the grouping looks at, [A - 32, A + 512).
class HitView {
public:
    HitView() = default;
    HitView(const GameClient& client, std::uint64_t slot) : slot_(slot) {
        constexpr std::uint64_t kAfterEnd = kFirstGroupOffset + kLastGroupOffset;
        if (slot >= kSlotColorBack) {
            auto bytes = read_process_bytes_partial(client, slot - kSlotColorBack, kSlotColorBack + kAfterEnd);
            if (bytes && bytes->size() >= kSlotRecordBytes) {
                record_ = decode_slot_record(slot, std::span<const std::uint8_t, kSlotRecordBytes>(bytes->data(),
                                                                                                 kSlotRecordBytes));
            }
            // A read that ran past A + 8 holds the words; a shorter one stopped before them.
            if (bytes && bytes->size() > kSlotColorBack + kFirstGroupOffset) {
                words_.assign(bytes->begin() + static_cast<std::ptrdiff_t>(kSlotColorBack + kFirstGroupOffset),
                              bytes->end());
                return;
            }
        }
        words_ = read_process_bytes_partial(client, slot + kFirstGroupOffset, kLastGroupOffset)
                     .value_or(std::vector<std::uint8_t>{});
    }

    std::uint64_t slot() const { return slot_; }
    // The record as read_slot_record reads it.
    const std::optional<MemPlayer>& record() const { return record_; }

    // The pointer at slot + offset, when it read and lies in the pointer range.
    std::optional<std::uint64_t> pointer_at(std::uint64_t offset) const {
        std::uint64_t at = offset - kFirstGroupOffset;
        if (at + 8 > words_.size()) return std::nullopt;
        std::uint64_t value;
        std::memcpy(&value, words_.data() + at, sizeof value);
        if (!is_user_pointer(value)) return std::nullopt;
        return value;
    }

private:
    std::uint64_t slot_ = 0;
    std::optional<MemPlayer> record_;
    std::vector<std::uint8_t> words_;
};

// The hits whose record still reads with a slot state other than 0, when
// there are at least two; otherwise all hits. In the order of the hits, which
// are read on the scan's workers, a block of them at a time.
std::vector<HitView> working_slots(const GameClient& client, const std::vector<std::uint64_t>& hits) {
    constexpr std::size_t kBlock = 256;
    std::vector<HitView> all(hits.size());
    for_each_index_in_parallel((hits.size() + kBlock - 1) / kBlock, [&](std::size_t block, std::size_t) {
        for (std::size_t i = block * kBlock; i < std::min(hits.size(), (block + 1) * kBlock); ++i) {
            all[i] = HitView(client, hits[i]);
        }
    });
    std::size_t occupied = 0;
    for (const HitView& hit : all) occupied += hit.record() && hit.record()->slot_state != 0;
    if (occupied < 2) return all;
    std::erase_if(all, [](const HitView& hit) { return !hit.record() || hit.record()->slot_state == 0; });
    return all;
}

// Every member reads, and no two share a colour (colours of records are below 28).
bool is_valid_group(const std::vector<HitView>& slots, std::span<const std::size_t> members) {
    std::uint32_t colors = 0;
    for (std::size_t member : members) {
        const std::optional<MemPlayer>& record = slots[member].record();
        if (!record) return false;
        std::uint32_t bit = std::uint32_t{1} << record->color;
        if (colors & bit) return false;
        colors |= bit;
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

// The groups of 2 to 24 valid slots that share a pointer value at `offset`,
// by ascending pointer value. The (pointer, slot) pairs are sorted once, so
// the work grows as n log n in the number of slots.
std::vector<SlotGroup> groups_at_offset(const std::vector<HitView>& slots, std::uint64_t offset) {
    std::vector<std::pair<std::uint64_t, std::size_t>> pointers;  // (pointer value, index in slots)
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (auto pointer = slots[i].pointer_at(offset)) pointers.push_back({*pointer, i});
    }
    std::sort(pointers.begin(), pointers.end());
    std::vector<SlotGroup> groups;
    std::vector<std::size_t> members;
    for (std::size_t run = 0; run < pointers.size();) {
        std::size_t end = run;
        while (end < pointers.size() && pointers[end].first == pointers[run].first) ++end;
        std::size_t size = end - run;
        if (size >= 2 && size <= kMaxGroupSlots) {
            members.clear();
            for (std::size_t k = run; k < end; ++k) members.push_back(pointers[k].second);
            if (is_valid_group(slots, members)) {
                SlotGroup group;
                for (std::size_t member : members) group.push_back(slots[member].slot());
                std::sort(group.begin(), group.end());
                groups.push_back(std::move(group));
            }
        }
        run = end;
    }
    return groups;
}

// The groups of every offset, by ascending offset, each group once: the
// offsets are grouped on the scan's workers, and a hash set finds the groups
// that an earlier offset already gave.
std::vector<SlotGroup> candidate_groups(const std::vector<HitView>& slots) {
    constexpr std::size_t kOffsets = (kLastGroupOffset - kFirstGroupOffset) / 8 + 1;
    std::vector<std::vector<SlotGroup>> by_offset(kOffsets);
    for_each_index_in_parallel(kOffsets, [&](std::size_t i, std::size_t) {
        by_offset[i] = groups_at_offset(slots, kFirstGroupOffset + 8 * i);
    });
    std::vector<SlotGroup> groups;
    std::unordered_set<SlotGroup, GroupHash> seen;
    for (std::vector<SlotGroup>& offset_groups : by_offset) {
        for (SlotGroup& group : offset_groups) {
            if (seen.insert(group).second) groups.push_back(std::move(group));
        }
    }
    return groups;
}

// The name pointer candidates of each slot, searched once per resolution.
class CandidateCache {
public:
    explicit CandidateCache(const GameClient& client)
        : client_(client), readable_(client), targets_(client, &readable_) {}

    // Searches the candidates of every member of the groups at once, on the
    // scan's workers (each with name targets of its own).
    void search_members(const std::vector<SlotGroup>& groups) {
        std::vector<std::uint64_t> slots;
        for (const SlotGroup& group : groups) slots.insert(slots.end(), group.begin(), group.end());
        std::sort(slots.begin(), slots.end());
        slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
        std::vector<std::vector<NameCandidate>> found(slots.size());
        std::vector<NameTargets> targets(parallel_workers_for(slots.size()), NameTargets(client_, &readable_));
        for_each_index_in_parallel(slots.size(), [&](std::size_t i, std::size_t worker) {
            found[i] = name_pointer_candidates(slots[i], targets[worker]);
        });
        for (std::size_t i = 0; i < slots.size(); ++i) cache_.emplace(slots[i], std::move(found[i]));
    }

    const std::vector<NameCandidate>& of(std::uint64_t slot) {
        auto found = cache_.find(slot);
        if (found == cache_.end()) found = cache_.emplace(slot, name_pointer_candidates(slot, targets_)).first;
        return found->second;
    }

private:
    const GameClient& client_;
    ReadableAddresses readable_;
    NameTargets targets_;
    std::unordered_map<std::uint64_t, std::vector<NameCandidate>> cache_;
};

// 1 when some member leads to a text with "#", else 0.
int group_has_tagged_name(const GameClient& client, const SlotGroup& group, CandidateCache& candidates) {
    for (std::uint64_t slot : group) {
        if (any_tagged_name(client, slot, candidates.of(slot))) return 1;
    }
    return 0;
}

// The highest score, then the larger group, then the earliest. The score is
// 0 or 1, so the groups are tried larger first (earlier among equals) and the
// first that scores 1 wins; when none does, the first of that order.
const SlotGroup* choose_group(const GameClient& client, const std::vector<SlotGroup>& groups,
                              CandidateCache& candidates) {
    std::vector<std::size_t> order(groups.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return groups[a].size() > groups[b].size(); });
    for (std::size_t index : order) {
        if (group_has_tagged_name(client, groups[index], candidates) == 1) return &groups[index];
    }
    return order.empty() ? nullptr : &groups[order.front()];
}

// The back offset at which the human members' names lie: the candidate that
// leads to the most tagged texts, then the most texts; the later of equals.
NameCandidate choose_name_pointer(const GameClient& client, const SlotGroup& group, CandidateCache& candidates) {
    struct Tally {
        NameCandidate candidate;
        int count = 0;
        int tagged = 0;
    };
    std::vector<Tally> tallies;
    for (std::uint64_t slot : group) {
        auto record = read_slot_record(client, slot);
        if (record && record->is_ai) continue;
        for (const NameCandidate& candidate : candidates.of(slot)) {
            auto text = name_text_at(client, slot, candidate.back_offset, candidate.indirect);
            auto entry = std::find_if(tallies.begin(), tallies.end(),
                                      [&](const Tally& t) { return t.candidate == candidate; });
            if (entry == tallies.end()) entry = tallies.insert(tallies.end(), Tally{candidate});
            entry->count += 1;
            if (text && text->find('#') != std::string::npos) entry->tagged += 1;
        }
    }
    const Tally* best = nullptr;
    for (const Tally& tally : tallies) {
        if (!best || tally.tagged > best->tagged || (tally.tagged == best->tagged && tally.count >= best->count)) {
            best = &tally;
        }
    }
    return best ? best->candidate : NameCandidate{};
}

}  // namespace

std::optional<SlotAnchor> resolve_anchor(const GameClient& client, const std::vector<std::uint64_t>& hits) {
    if (hits.size() < 2) return std::nullopt;
    std::vector<SlotGroup> groups = candidate_groups(working_slots(client, hits));
    CandidateCache candidates(client);
    candidates.search_members(groups);
    const SlotGroup* chosen = choose_group(client, groups, candidates);
    if (!chosen) return std::nullopt;

    SlotAnchor anchor;
    anchor.slot_addrs = *chosen;
    anchor.watch_candidates = find_watch_candidates(client, *chosen);
    if (!anchor.watch_candidates.empty()) anchor.watched_offset = anchor.watch_candidates.front().offset;
    NameCandidate name = choose_name_pointer(client, *chosen, candidates);
    anchor.name_offset = name.back_offset;
    anchor.name_indirect = name.indirect;
    return anchor;
}

std::optional<SlotAnchor> rescan_for_anchor(const GameClient& client) {
    return resolve_anchor(client, scan_regions_parallel(client, list_memory_regions(client, true)));
}

}  // namespace tarvo
