/*
 * Finds the anchor of a match among slot scan hits. The hits are grouped by find_slot_groups, and
 * the name pointer candidates of every group member are searched once, in parallel. The result
 * goes into a CandidateCache that later lookups share. A group is then chosen that leads to a name
 * containing "#", with larger groups tried first. The watch candidates and the name pointer of
 * that group fill the SlotAnchor. search_members must run before the member lookups: of() falls
 * back to a one-off search for any slot it was not given.
 */
#include "mem/mod/slot_anchor.h"

#include <algorithm>
#include <unordered_map>

#include "mem/mod/batch_read.h"
#include "mem/mod/memory_region.h"
#include "mem/mod/name_candidates.h"
#include "mem/mod/parallel_indices.h"
#include "mem/mod/process_read.h"
#include "mem/mod/slot_groups.h"
#include "mem/mod/slot_record.h"
#include "mem/mod/slot_scan.h"

namespace tarvo {

namespace {

// The name pointer candidates of each slot, searched once per resolution.
class CandidateCache {
public:
    // targets_ keeps the address of the referenced readable set, so that set must outlive the
    // cache.
    CandidateCache(const GameClient& client, const ReadableAddresses& readable)
        : client_(client), readable_(readable), targets_(client, &readable_) {}

    // Searches the candidates of every member of the groups at once, on the
    // scan's workers (each with name targets of its own), from the words the
    // scan kept where it kept them.
    void search_members(const std::vector<SlotGroup>& groups, const SeenSlots* seen) {
        // A slot can sit in several groups, so the members are flattened, sorted and deduplicated;
        // the ascending order is what of() binary-searches later.
        std::vector<std::uint64_t> slots;
        for (const SlotGroup& group : groups) slots.insert(slots.end(), group.begin(), group.end());
        std::sort(slots.begin(), slots.end());
        slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
        std::vector<std::vector<NameCandidate>> found(slots.size());
        // The windows of a block of slots that the scan did not keep are one batched read.
        constexpr std::size_t kBlock = 64;
        // Rounds up: 130 slots make 3 blocks of 64, 64 and 2.
        const std::size_t blocks = (slots.size() + kBlock - 1) / kBlock;
        // Each worker gets its own NameTargets, indexed by the worker number passed to the
        // callback, so no two threads share one.
        std::vector<NameTargets> targets(parallel_workers_for(blocks), NameTargets(client_, &readable_));
        for_each_index_in_parallel(blocks, [&](std::size_t block, std::size_t worker) {
            ReadBatch windows;
            std::vector<std::size_t> unread;
            for (std::size_t i = block * kBlock; i < std::min(slots.size(), (block + 1) * kBlock); ++i) {
                // With seen null (the plain hits path), every slot's window is read.
                const SeenSlot* entry = seen ? seen->find(slots[i]) : nullptr;
                if (entry && entry->name_words_seen) {
                    found[i] = seen_name_pointer_candidates(*seen, *entry, targets[worker]);
                    continue;
                }
                const NameWindow window = name_window(slots[i]);
                windows.add(window.base, window.size);
                unread.push_back(i);
            }
            // Every slot of this block came from the scan's kept words, so there is nothing to
            // read.
            if (unread.empty()) return;
            windows.read(memory_of(client_));
            for (std::size_t k = 0; k < unread.size(); ++k) {
                // bytes(k) answers the k-th add, which is in the same order as unread.
                found[unread[k]] = name_pointer_candidates_in(slots[unread[k]], windows.bytes(k), targets[worker]);
            }
        });
        members_ = std::move(slots);
        member_candidates_ = std::move(found);
    }

    // Members are found by binary search; any other slot is searched on first use and memoised in
    // others_, whose node storage keeps returned references valid as it grows.
    const std::vector<NameCandidate>& of(std::uint64_t slot) {
        auto member = std::lower_bound(members_.begin(), members_.end(), slot);
        if (member != members_.end() && *member == slot) return member_candidates_[member - members_.begin()];
        auto found = others_.find(slot);
        if (found == others_.end()) found = others_.emplace(slot, name_pointer_candidates(slot, targets_)).first;
        return found->second;
    }

private:
    const GameClient& client_;
    const ReadableAddresses& readable_;
    NameTargets targets_;
    std::vector<std::uint64_t> members_;  // ascending
    std::vector<std::vector<NameCandidate>> member_candidates_;
    std::unordered_map<std::uint64_t, std::vector<NameCandidate>> others_;
};

// 1 when some member leads to a text with "#", else 0.
int group_has_tagged_name(const GameClient& client, const SlotGroup& group, CandidateCache& candidates) {
    // Stops at the first member that leads to a tagged name.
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
    // stable_sort keeps the earlier index among equal sizes: sizes [3, 5, 5] give the order [1, 2,
    // 0].
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return groups[a].size() > groups[b].size(); });
    for (std::size_t index : order) {
        if (group_has_tagged_name(client, groups[index], candidates) == 1) return &groups[index];
    }
    // With no tagged group, the largest and earliest group wins; with no groups at all, the result
    // is null.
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
        // Only computer-controlled slots are skipped; a slot whose record does not read still
        // votes.
        if (record && record->is_ai) continue;
        for (const NameCandidate& candidate : candidates.of(slot)) {
            auto text = name_text_at(client, slot, candidate.back_offset, candidate.indirect);
            auto entry = std::find_if(tallies.begin(), tallies.end(),
                                      [&](const Tally& t) { return t.candidate == candidate; });
            // Tallies are matched by a linear search, and a new candidate starts at zero counts.
            if (entry == tallies.end()) entry = tallies.insert(tallies.end(), Tally{candidate});
            entry->count += 1;
            // A candidate whose text does not read still counts towards count, but not towards
            // tagged.
            if (text && text->find('#') != std::string::npos) entry->tagged += 1;
        }
    }
    const Tally* best = nullptr;
    for (const Tally& tally : tallies) {
        // Because of >=, ties go to the later tally: two candidates with 2 tagged and 3 texts each
        // leave the second one chosen.
        if (!best || tally.tagged > best->tagged || (tally.tagged == best->tagged && tally.count >= best->count)) {
            best = &tally;
        }
    }
    return best ? best->candidate : NameCandidate{};
}

std::optional<SlotAnchor> anchor_among(const GameClient& client, const std::vector<SlotGroup>& groups,
                                       CandidateCache& candidates) {
    const SlotGroup* chosen = choose_group(client, groups, candidates);
    if (!chosen) return std::nullopt;

    SlotAnchor anchor;
    anchor.slot_addrs = *chosen;
    anchor.watch_candidates = find_watch_candidates(client, *chosen);
    // watched_offset stays empty when no watch candidate was found.
    if (!anchor.watch_candidates.empty()) anchor.watched_offset = anchor.watch_candidates.front().offset;
    NameCandidate name = choose_name_pointer(client, *chosen, candidates);
    anchor.name_offset = name.back_offset;
    anchor.name_indirect = name.indirect;
    return anchor;
}

}  // namespace

std::optional<SlotAnchor> resolve_anchor(const GameClient& client, const std::vector<std::uint64_t>& hits) {
    // A group needs at least two slots, so fewer hits cannot give an anchor.
    if (hits.size() < 2) return std::nullopt;
    const ReadableAddresses readable(client);
    CandidateCache candidates(client, readable);
    std::vector<SlotGroup> groups = find_slot_groups(client, hits);
    // Without kept scan words, every member's name window is read from memory.
    candidates.search_members(groups, nullptr);
    return anchor_among(client, groups, candidates);
}

std::optional<SlotAnchor> resolve_anchor(const GameClient& client, const SeenSlots& seen,
                                         const ReadableAddresses& readable) {
    if (seen.slots.size() < 2) return std::nullopt;
    CandidateCache candidates(client, readable);
    std::vector<SlotGroup> groups = find_slot_groups(client, seen);
    candidates.search_members(groups, &seen);
    return anchor_among(client, groups, candidates);
}

std::optional<SlotAnchor> search_regions_for_anchor(const GameClient& client, const std::vector<MemoryRegion>& regions) {
    const ReadableAddresses readable(client);
    // The scan and the resolution share one readable set, because the name words the scan kept
    // point into it.
    return resolve_anchor(client, scan_seen_slots(client, regions, readable), readable);
}

std::optional<SlotAnchor> rescan_for_anchor(const GameClient& client) {
    return search_regions_for_anchor(client, list_memory_regions(client, true));
}

}  // namespace tarvo
