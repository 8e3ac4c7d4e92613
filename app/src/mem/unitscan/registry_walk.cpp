// Section 1 of --unitscan: the registry marker, the registry lists it leads
// to, the list that holds the documented unit registry, the registries whose
// instances validate, and which of them holds the units.
#include <algorithm>
#include <iterator>
#include <string_view>

#include <fmt/format.h>

#include "common/little_endian.h"
#include "mem/mod/process_read.h"
#include "mem/units/marker_scan.h"
#include "mem/units/object_lists.h"
#include "mem/units/registry_list.h"
#include "mem/unitscan/probe_reads.h"
#include "mem/unitscan/sort_routines.h"
#include "mem/unitscan/unit_walk.h"

namespace tarvo {

namespace {

// A registry id the report looks for by name in every list. Only its presence is reported; the
// choice of list rests on kDocumentedUnitRegistry alone.
struct ExpectedRegistry {
    std::uint32_t id;
    std::string_view name;
};
constexpr ExpectedRegistry kExpectedRegistries[] = {
    {0x3ed, "units"}, {0x3ee, "items"}, {0x43d, "players"}, {0x3c0, "research"}};

// Caps the back-link hops in registry_list_head, so a cycle in the links cannot loop forever.
constexpr std::size_t kMaxRewindSteps = 4096;
// The most holder lines written; holders past this limit are not printed.
constexpr std::size_t kHolderLines = 10;
// The nodes of a holder's instance list tried for type samples; kTypeSamples caps the samples kept
// from them.
constexpr std::size_t kTypeSampleNodes = 96;
constexpr std::size_t kTypeSamples = 6;
// The bytes of the 0x3ED node scanned for pointer words during the rescue, which is 64 words.
constexpr std::size_t kRescueBytes = 512;
// The nodes of each rescue candidate's list that are checked with read_node_object.
constexpr std::size_t kRescueNodes = 64;
// The most rescue candidates printed.
constexpr std::size_t kRescueLines = 8;

// One registry list reached from marker hits: its head node and the entries that
// list_registry_nodes gives from that head.
struct RegistryList {
    std::uint64_t head = 0;
    std::vector<RegistryEntry> entries;
};

// The node whose back link (+0x10) points at its own +8, reached from `node`.
std::uint64_t registry_list_head(const GameClient& client, std::uint64_t node) {
    // Follows the back link at +0x10 to the node whose +8 it names. It stops at a node linking
    // back to its own +8, or at a failed read. After kMaxRewindSteps hops, the node reached is
    // returned as it is.
    for (std::size_t step = 0; step < kMaxRewindSteps; ++step) {
        std::optional<std::uint64_t> back = read_process_pointer(client, node + 0x10);
        if (!back || *back == node + 8) break;
        node = *back - 8;
    }
    return node;
}

bool holds_id(const RegistryList& list, std::uint32_t id) {
    return std::any_of(list.entries.begin(), list.entries.end(),
                       [id](const RegistryEntry& entry) { return entry.registry_id == id; });
}

// Names the expected ids the list holds, in table order, as "0x3ed 0x43d", or "none" when it holds
// none of them.
std::string expected_ids_in(const RegistryList& list) {
    std::string ids;
    for (const ExpectedRegistry& expected : kExpectedRegistries) {
        if (!holds_id(list, expected.id)) continue;
        if (!ids.empty()) ids += ' ';
        fmt::format_to(std::back_inserter(ids), "0x{:x}", expected.id);
    }
    return ids.empty() ? "none" : ids;
}

// Many hits can share one list. Each hit's node (hit - 0x20) is rewound to its head, and only new
// heads are walked, so each list is walked once, in order of first hit.
std::vector<RegistryList> lists_of_hits(const GameClient& client, const std::vector<std::uint64_t>& hits) {
    std::vector<RegistryList> lists;
    for (std::uint64_t hit : hits) {
        std::uint64_t head = registry_list_head(client, hit - 0x20);
        bool known = std::any_of(lists.begin(), lists.end(), [head](const RegistryList& l) { return l.head == head; });
        if (!known) lists.push_back({head, list_registry_nodes(client, head)});
    }
    return lists;
}

void write_id_statistics(std::string& report, const RegistryList& list) {
    std::vector<std::uint32_t> ids;
    for (const RegistryEntry& entry : list.entries) ids.push_back(entry.registry_id);
    sort_u32s(ids);
    // Counts distinct ids, and ids exactly one above their predecessor in sorted order. The ids 3,
    // 4, 4, 5 give 3 distinct and 2 adjacent pairs.
    std::size_t distinct = ids.empty() ? 0 : 1, pairs = 0;
    for (std::size_t i = 1; i < ids.size(); ++i) {
        if (ids[i] != ids[i - 1]) ++distinct;
        if (ids[i] == ids[i - 1] + 1) ++pairs;
    }
    // The em dash starts a sentence that the next line finishes. An empty list prints 0 for both
    // bounds.
    fmt::format_to(std::back_inserter(report), "ids     : {} distinct, 0x{:x}..=0x{:x}, {} adjacent pair(s) \u2014 so the\n",
                   distinct, ids.empty() ? 0 : ids.front(), ids.empty() ? 0 : ids.back(), pairs);
    report += "ids     : expected ids being present says nothing by itself\n";
}

// Section 1 up to the chosen list; none when no list holds the documented id.
std::optional<RegistryList> choose_registry_list(std::string& report, const UnitWalk& walk) {
    auto out = std::back_inserter(report);
    ProbeStopwatch stopwatch(*walk.context.clock);
    // The stopwatch is taken before the scan, so the report shows how long the marker scan took.
    std::vector<std::uint64_t> hits = scan_registry_markers(walk.client);
    fmt::format_to(out, "\n1. marker\nmarker  : {} hit(s) in {}\n", hits.size(), stopwatch.elapsed_text());

    std::vector<RegistryList> lists = lists_of_hits(walk.client, hits);
    fmt::format_to(out, "lists   : {} distinct list(s) after rewinding every hit to its head\n", lists.size());
    // Points into lists, so it is valid only while lists lives.
    const RegistryList* chosen = nullptr;
    for (const RegistryList& list : lists) {
        fmt::format_to(out, "  0x{:012x} {:>5} node(s), of the expected ids: {}\n", list.head, list.entries.size(),
                       expected_ids_in(list));
        // The most entries; the later list on a tie.
        if (holds_id(list, kDocumentedUnitRegistry) && (!chosen || list.entries.size() >= chosen->entries.size())) {
            chosen = &list;
        }
    }
    if (!chosen) {
        report += "registry: no list holds 0x3ED \u2014 nothing to walk\n";
        return std::nullopt;
    }
    fmt::format_to(out, "chosen  : list 0x{:012x}\n", chosen->head);
    // Every expected id gets a line, found or absent, taken from the first entry of the chosen
    // list with that id.
    for (const ExpectedRegistry& expected : kExpectedRegistries) {
        auto entry = std::find_if(chosen->entries.begin(), chosen->entries.end(),
                                  [&](const RegistryEntry& e) { return e.registry_id == expected.id; });
        std::string where = entry == chosen->entries.end()
                                ? "absent"
                                : fmt::format("node 0x{:012x} head 0x{:012x}", entry->node, entry->instance_list_head);
        fmt::format_to(out, "          0x{:<5x} {:<9} {}\n", expected.id, expected.name, where);
    }
    write_id_statistics(report, *chosen);
    // Returns a copy, since chosen points into the local lists vector.
    return *chosen;
}

// Writes up to kHolderLines holders. Each holder gets up to kTypeSamples type codes, read through
// the objects its instance nodes link to. Nodes whose link does not read are skipped, and at most
// kTypeSampleNodes nodes are tried.
void write_holders(std::string& report, const UnitWalk& walk) {
    report += "holders : registry nodes whose instance list validates\n";
    if (walk.holders.empty()) report += "          none \u2014 the instance node layout itself has moved\n";
    for (std::size_t i = 0; i < walk.holders.size() && i < kHolderLines; ++i) {
        const RegistryHolder& holder = walk.holders[i];
        std::vector<std::uint64_t> nodes = walk_object_list(walk.client, holder.instance_list_head);
        std::vector<std::string> types;
        for (std::size_t n = 0; n < nodes.size() && n < kTypeSampleNodes && types.size() < kTypeSamples; ++n) {
            if (std::optional<std::string> type = read_linked_fourcc(walk.client, nodes[n])) types.push_back(*type);
        }
        fmt::format_to(std::back_inserter(report), "          0x{:<5x} node 0x{:012x} head 0x{:012x} {:>4} valid  {}\n",
                       holder.registry_id, holder.node, holder.instance_list_head, holder.confirmed_count,
                       fmt::join(types, " "));
    }
}

// An offset in the 0x3ED node whose word leads to a list, and how many of that list's first
// kRescueNodes nodes validate.
struct RescueCandidate {
    std::size_t offset = 0;
    std::size_t count = 0;
};

// Words of the documented unit registry's node that lead to a list with
// validating instances; the first one's list, or none.
std::optional<std::uint64_t> rescue_unit_list(std::string& report, const UnitWalk& walk, const RegistryList& list) {
    auto out = std::back_inserter(report);
    report += "\nhead    : nothing validated; searching the 0x3ED node for a list\n";
    // Only a list chosen for holding kDocumentedUnitRegistry reaches this point, so the entry is
    // found.
    auto entry = std::find_if(list.entries.begin(), list.entries.end(),
                              [](const RegistryEntry& e) { return e.registry_id == kDocumentedUnitRegistry; });
    std::vector<RescueCandidate> candidates;
    // A partial read still scans the bytes that came back, taking whole 8-byte words only.
    if (auto bytes = read_process_bytes_partial(walk.client, entry->node, kRescueBytes)) {
        for (std::size_t offset = 0; offset + 8 <= bytes->size(); offset += 8) {
            std::uint64_t word = load_le_u64(bytes->data() + offset);
            if (!is_user_pointer(word)) continue;
            // A word is taken as a link to a node's +8, so the node is word - 8, matching the +8
            // links the rewind follows.
            std::vector<std::uint64_t> nodes = walk_object_list(walk.client, word - 8);
            std::size_t count = 0;
            for (std::size_t n = 0; n < nodes.size() && n < kRescueNodes; ++n) {
                if (read_node_object(walk.client, nodes[n])) ++count;
            }
            if (count > 0) candidates.push_back({offset, count});
        }
    }
    // Most validating instances come first. The sort is stable and candidates arrive by ascending
    // offset, so on a tie the lower offset wins.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const RescueCandidate& a, const RescueCandidate& b) { return a.count > b.count; });
    for (std::size_t i = 0; i < candidates.size() && i < kRescueLines; ++i) {
        fmt::format_to(out, "          +0x{:<4x} {} validating instance(s)\n", candidates[i].offset, candidates[i].count);
    }
    if (candidates.empty()) return std::nullopt;
    // The chosen offset's word is read again from the game, not kept from the scan.
    const std::size_t offset = candidates.front().offset;
    // An unreadable pointer gives 0 - 8: the walk then finds nothing there.
    std::uint64_t head = read_process_pointer(walk.client, entry->node + offset).value_or(0) - 8;
    fmt::format_to(out, "          taking +0x{:x} -> head 0x{:012x}\n", offset, head);
    return head;
}

}  // namespace

// Writes section 1 into report and fills walk's holders, unit registry id and unit list head. It
// returns false when no list holds the documented id or the rescue finds no list; in both cases
// the unit fields are not set.
bool walk_registry_lists(std::string& report, UnitWalk& walk) {
    std::optional<RegistryList> list = choose_registry_list(report, walk);
    if (!list) return false;

    walk.holders = collect_validated_holders(list->entries, walk.client);
    // Sorted before anything uses them, so the report lists the holders with the most confirmed
    // instances first, and find_unit_registry_by_workers receives them in that order.
    sort_holders_by_count_desc(walk.holders);
    write_holders(report, walk);

    std::string suffix;
    if (auto unit_registry = find_unit_registry_by_workers(walk.client, walk.holders)) {
        std::tie(walk.unit_registry_id, walk.unit_list_head) = *unit_registry;
        if (walk.unit_registry_id != kDocumentedUnitRegistry) {
            // Widened to signed 64 bits so an id below the documented one gives a negative shift:
            // two above prints "+2", two below prints "-2".
            std::int64_t shift = std::int64_t{walk.unit_registry_id} - std::int64_t{kDocumentedUnitRegistry};
            suffix = fmt::format(", not the documented 0x{:x} \u2014 shifted by {:+}", kDocumentedUnitRegistry, shift);
        }
    } else {
        // Reached only when the worker search finds no holder. A rescued head is then credited to
        // the documented id.
        std::optional<std::uint64_t> head = rescue_unit_list(report, walk, *list);
        if (!head) return false;
        walk.unit_registry_id = kDocumentedUnitRegistry;
        walk.unit_list_head = *head;
    }
    fmt::format_to(std::back_inserter(report), "\n2. units (registry 0x{:x}{})\n", walk.unit_registry_id, suffix);
    return true;
}

}  // namespace tarvo
