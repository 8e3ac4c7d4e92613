#include "mem/mod/slot_anchor.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "mem/mod/memory_region.h"
#include "mem/mod/name_candidates.h"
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

// The bytes after one slot that hold every word the grouping looks at, read at
// once: [slot + 8, slot + 512).
class GroupWords {
public:
    GroupWords(const GameClient& client, std::uint64_t slot)
        : bytes_(read_process_bytes_partial(client, slot + kFirstGroupOffset, kLastGroupOffset).value_or(
              std::vector<std::uint8_t>{})) {}

    // The pointer at slot + offset, when it read and lies in the pointer range.
    std::optional<std::uint64_t> pointer_at(std::uint64_t offset) const {
        std::uint64_t at = offset - kFirstGroupOffset;
        if (at + 8 > bytes_.size()) return std::nullopt;
        std::uint64_t value;
        std::memcpy(&value, bytes_.data() + at, sizeof value);
        if (!is_user_pointer(value)) return std::nullopt;
        return value;
    }

private:
    std::vector<std::uint8_t> bytes_;
};

// The hits whose record still reads with a slot state other than 0, when
// there are at least two; otherwise all hits.
std::vector<std::uint64_t> working_slots(const GameClient& client, const std::vector<std::uint64_t>& hits) {
    std::vector<std::uint64_t> occupied;
    for (std::uint64_t hit : hits) {
        auto record = read_slot_record(client, hit);
        if (record && record->slot_state != 0) occupied.push_back(hit);
    }
    return occupied.size() >= 2 ? occupied : hits;
}

// Every member still reads, and no two share a colour.
bool is_valid_group(const GameClient& client, const SlotGroup& group) {
    std::set<std::uint32_t> colors;
    for (std::uint64_t slot : group) {
        auto record = read_slot_record(client, slot);
        if (!record || !colors.insert(record->color).second) return false;
    }
    return true;
}

// The groups of 2 to 24 valid slots that share a pointer value at one offset:
// by ascending offset, then ascending pointer value, each group once.
std::vector<SlotGroup> candidate_groups(const GameClient& client, const std::vector<std::uint64_t>& slots) {
    std::vector<GroupWords> words;
    words.reserve(slots.size());
    for (std::uint64_t slot : slots) words.emplace_back(client, slot);

    std::vector<SlotGroup> groups;
    for (std::uint64_t offset = kFirstGroupOffset; offset <= kLastGroupOffset; offset += 8) {
        std::map<std::uint64_t, SlotGroup> by_pointer;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (auto pointer = words[i].pointer_at(offset)) by_pointer[*pointer].push_back(slots[i]);
        }
        for (auto& [pointer, group] : by_pointer) {
            if (group.size() < 2 || group.size() > kMaxGroupSlots) continue;
            if (!is_valid_group(client, group)) continue;
            std::sort(group.begin(), group.end());
            if (std::find(groups.begin(), groups.end(), group) == groups.end()) groups.push_back(std::move(group));
        }
    }
    return groups;
}

// The name pointer candidates of each slot, searched once per resolution.
class CandidateCache {
public:
    explicit CandidateCache(const GameClient& client) : client_(client) {}

    const std::vector<NameCandidate>& of(std::uint64_t slot) {
        auto found = cache_.find(slot);
        if (found == cache_.end()) found = cache_.emplace(slot, name_pointer_candidates(client_, slot)).first;
        return found->second;
    }

private:
    const GameClient& client_;
    std::map<std::uint64_t, std::vector<NameCandidate>> cache_;
};

// 1 when some member leads to a text with "#", else 0.
int group_has_tagged_name(const GameClient& client, const SlotGroup& group, CandidateCache& candidates) {
    for (std::uint64_t slot : group) {
        if (any_tagged_name(client, slot, candidates.of(slot))) return 1;
    }
    return 0;
}

// The highest score, then the larger group, then the earliest.
const SlotGroup* choose_group(const GameClient& client, const std::vector<SlotGroup>& groups,
                              CandidateCache& candidates) {
    const SlotGroup* best = nullptr;
    int best_score = -1;
    for (const SlotGroup& group : groups) {
        int score = group_has_tagged_name(client, group, candidates);
        if (score > best_score || (score == best_score && group.size() > best->size())) {
            best = &group;
            best_score = score;
        }
    }
    return best;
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
    std::vector<SlotGroup> groups = candidate_groups(client, working_slots(client, hits));
    CandidateCache candidates(client);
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
