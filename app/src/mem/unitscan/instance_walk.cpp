// Section 2 of --unitscan: the unit registry's instances, copied 2304 bytes
// each, the documented type id (+0x70) and owner slot (+0x1c0) checked on the
// copies, the offsets that would fit each, and what the live reader's own
// discovery settles on.
#include <algorithm>
#include <iterator>
#include <map>

#include <fmt/format.h>

#include "mem/mod/process_read.h"
#include "mem/units/byte_fields.h"
#include "mem/units/game_codes.h"
#include "mem/units/layout_search.h"
#include "mem/units/object_lists.h"
#include "mem/units/research_pieces.h"
#include "mem/units/unit_layout.h"
#include "mem/unitscan/sort_routines.h"
#include "mem/unitscan/unit_walk.h"

namespace tarvo {

namespace {

// Each instance is copied as 2304 bytes, and every offset searched below must fit inside that
// copy.
constexpr std::size_t kSnapshotBytes = 0x900;
constexpr std::size_t kDocumentedTypeIdOffset = 0x70;
constexpr std::size_t kDocumentedOwnerOffset = 0x1c0;
// Used only in the report text. It is not passed to read_node_object, so changing it changes what
// the walk line says but not what is checked.
constexpr std::size_t kHandleBackOffset = 0x18;
// At most this many candidate offsets are printed per field.
constexpr std::size_t kCandidateLines = 10;
// At most this many type ids are listed on the kinds line.
constexpr std::size_t kKindsShown = 12;
// A word counts as an owner slot only below this value, so 0 to 31 pass and 32 fails.
constexpr std::uint32_t kMaxSlot = 32;

// The offsets 0, 4 ... 0x8fc.
std::vector<std::size_t> object_offsets() {
    std::vector<std::size_t> offsets;
    // The loop ends at 0x8fc so each 4-byte read stays inside the copy: 0x8fc + 4 == 0x900.
    for (std::size_t offset = 0; offset + 4 <= kSnapshotBytes; offset += 4) offsets.push_back(offset);
    return offsets;
}

bool holds_fourcc(const Snapshot& snapshot, std::size_t offset) {
    // An offset with no readable word counts as failing, the same as a word that fourcc_text
    // rejects.
    std::optional<std::uint32_t> value = u32_at(snapshot, offset);
    return value && fourcc_text(*value).has_value();
}

bool holds_slot(const Snapshot& snapshot, std::size_t offset) {
    std::optional<std::uint32_t> value = u32_at(snapshot, offset);
    return value && *value < kMaxSlot;
}

// Offsets, ascending, at which at least `percent` % of the snapshots pass the
// test and the values are not all the same.
template <class Test>
std::vector<std::uint64_t> qualifying_offsets(const std::vector<Snapshot>& snapshots, std::size_t percent, Test test) {
    std::vector<std::uint64_t> offsets;
    for (std::size_t offset : object_offsets()) {
        std::size_t passing = static_cast<std::size_t>(
            std::count_if(snapshots.begin(), snapshots.end(), [&](const Snapshot& s) { return test(s, offset); }));
        // The integer form of passing/size >= percent/100 avoids rounding. With 5 copies at 60 %,
        // 3 passing gives 300 >= 300 and qualifies, while 2 gives 200 < 300. The distinct-value
        // test drops offsets where every copy holds the same word.
        if (passing * 100 >= snapshots.size() * percent && count_distinct_u32_at(snapshots, offset) > 1) {
            offsets.push_back(offset);
        }
    }
    return offsets;
}

void write_field_check(std::string& report, const char* label, std::size_t offset, std::size_t fits,
                       std::size_t objects) {
    // The documented offset is marked as confirmed only when every copy fits it.
    fmt::format_to(std::back_inserter(report), "{:<8}: +0x{:x} fits {}/{} object(s){}\n", label, offset, fits, objects,
                   fits == objects ? " (as documented)" : "");
}

std::vector<ObjectSnapshot> copy_units(const GameClient& client, std::uint64_t head, std::size_t& nodes) {
    std::vector<std::uint64_t> list = walk_object_list(client, head);
    // nodes counts every listed node, but only nodes whose object resolved and whose 2304 bytes
    // read become snapshots, so the walk line can show both numbers.
    nodes = list.size();
    std::vector<ObjectSnapshot> snapshots;
    for (std::uint64_t node : list) {
        auto instance = read_node_object(client, node);
        if (!instance) continue;
        auto bytes = read_process_bytes(client, instance->second, kSnapshotBytes);
        if (bytes) snapshots.push_back({std::move(*bytes), node, instance->first, instance->second});
    }
    return snapshots;
}

void check_type_ids(std::string& report, UnitWalk& walk, const std::vector<Snapshot>& copies, bool& have_candidate) {
    std::size_t fits = static_cast<std::size_t>(std::count_if(
        copies.begin(), copies.end(), [](const Snapshot& s) { return holds_fourcc(s, kDocumentedTypeIdOffset); }));
    write_field_check(report, "typeid", kDocumentedTypeIdOffset, fits, copies.size());
    // A type id candidate must pass in every copy (100 %).
    std::vector<std::uint64_t> candidates = qualifying_offsets(copies, 100, holds_fourcc);
    // Only the first ten ascending candidates are sampled in the report. The choice below takes
    // the front of the full list, which is the same lowest offset.
    std::vector<std::uint64_t> shown(candidates.begin(), candidates.begin() + std::min(candidates.size(), kCandidateLines));
    for (const OffsetCandidateLine& line : format_offset_fourcc_samples(shown, copies)) {
        report += "          " + line.line + "\n";
    }
    have_candidate = !candidates.empty();
    // With no candidate the walk falls back to the documented 0x70 so later steps still have an
    // offset. have_candidate tells the caller whether that offset was actually found.
    walk.type_id_offset = candidates.empty() ? kDocumentedTypeIdOffset : static_cast<std::size_t>(candidates.front());
}

void check_owner_slots(std::string& report, UnitWalk& walk, const std::vector<Snapshot>& copies) {
    std::size_t fits = static_cast<std::size_t>(std::count_if(
        copies.begin(), copies.end(), [](const Snapshot& s) { return holds_slot(s, kDocumentedOwnerOffset); }));
    write_field_check(report, "owner", kDocumentedOwnerOffset, fits, copies.size());
    // Owner offsets need only 60 % of copies to hold a slot value, a looser bar than type ids.
    // format_owner_offset_candidates scores each one against walk.colours.
    std::vector<OffsetCandidateLine> candidates =
        format_owner_offset_candidates(qualifying_offsets(copies, 60, holds_slot), copies, walk.colours);
    // Offsets arrive ascending, so equal scores keep the lower offset first.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const OffsetCandidateLine& a, const OffsetCandidateLine& b) { return a.score > b.score; });
    for (std::size_t i = 0; i < candidates.size() && i < kCandidateLines; ++i) {
        report += "          " + candidates[i].line + "\n";
    }
    // With no candidate, walk.owner_offset keeps whatever it held before. The per-slot line then
    // uses that earlier value, or is skipped if none was ever set.
    if (!candidates.empty()) walk.owner_offset = static_cast<std::size_t>(candidates.front().offset);
}

void write_reader_line(std::string& report, const UnitWalk& walk) {
    // Discovery runs on a fresh reader state over the probe clock, so this line shows what the
    // reader itself settles on, independent of the offsets chosen above.
    ProbeMonotonicClock time(*walk.context.clock);
    UnitReaderState state;
    state.clock = &time;
    state.log = walk.context.log;
    std::vector<PlayerArmy> armies = discover_unit_layout(state, walk.client, walk.lineup);
    // An empty layout means discovery trusted nothing, and the armies it returned are not
    // reported.
    if (!state.layout) {
        report += "reader  : found no layout it would trust\n";
        return;
    }
    fmt::format_to(std::back_inserter(report), "reader  : registry 0x{:x}, type id +0x{:x}, owner +0x{:x}; workers {}\n",
                   state.layout->unit_registry_id, state.layout->type_id_offset, state.layout->owner_offset,
                   fmt::join(format_army_summaries(armies), "  "));
}

void write_kinds(std::string& report, const UnitWalk& walk, const std::vector<Snapshot>& copies) {
    // Kinds are kept in first-seen order with a linear search, so the stable sort leaves ties in
    // that order. Copies with no readable code at the chosen offset are not counted.
    std::vector<CodeCount> kinds;  // first-seen order
    for (const Snapshot& copy : copies) {
        std::optional<std::uint32_t> value = u32_at(copy, walk.type_id_offset);
        std::optional<std::string> text = value ? fourcc_text(*value) : std::nullopt;
        if (!text) continue;
        auto known = std::find_if(kinds.begin(), kinds.end(), [&](const CodeCount& k) { return k.code == *text; });
        if (known != kinds.end()) ++known->count;
        else kinds.push_back({*text, 1});
    }
    std::stable_sort(kinds.begin(), kinds.end(), [](const CodeCount& a, const CodeCount& b) { return a.count > b.count; });
    std::vector<std::string> top;
    for (std::size_t i = 0; i < kinds.size() && i < kKindsShown; ++i) {
        // Each entry reads code×count; a code seen 14 times prints with ×14.
        top.push_back(fmt::format("{}\u00d7{}", kinds[i].code, kinds[i].count));
    }
    fmt::format_to(std::back_inserter(report), "kinds   : {} distinct type ids; most common {}\n", kinds.size(),
                   fmt::join(top, " "));
}

void write_per_slot(std::string& report, std::size_t owner_offset, const std::vector<Snapshot>& copies) {
    // The std::map orders values ascending, giving for example 0:40 1:38. Every readable word is
    // counted, including values of 32 and above.
    std::map<std::uint32_t, std::uint64_t> counts;
    for (const Snapshot& copy : copies) {
        if (auto value = u32_at(copy, owner_offset)) ++counts[*value];
    }
    std::vector<std::string> pairs;
    for (auto [value, count] : counts) pairs.push_back(fmt::format("{}:{}", value, count));
    fmt::format_to(std::back_inserter(report), "per slot: {}\n", fmt::join(pairs, " "));
}

}  // namespace

// Fills walk.snapshots, then settles the type id and owner offsets from plain byte copies and
// writes the report lines in order. It returns false only when no instance copy survived, and in
// that case writes no field lines.
bool walk_unit_instances(std::string& report, UnitWalk& walk) {
    std::size_t nodes = 0;
    walk.snapshots = copy_units(walk.client, walk.unit_list_head, nodes);
    fmt::format_to(std::back_inserter(report), "walk    : {} instance node(s), {} with obj+0x{:x} == handle\n", nodes,
                   walk.snapshots.size(), kHandleBackOffset);
    if (walk.snapshots.empty()) {
        report += "          the handle check failed everywhere, so the object offset or\n";
        report += "          the handle offset moved; nothing below can be trusted\n";
        return false;
    }
    std::vector<Snapshot> copies;
    copies.reserve(walk.snapshots.size());
    // The checks look at bytes alone, so only the byte part of each snapshot is copied out.
    for (const ObjectSnapshot& snapshot : walk.snapshots) copies.push_back(snapshot.bytes);

    bool have_type_candidate = false;
    // The order matters: check_type_ids sets walk.type_id_offset, which write_kinds reads, and
    // check_owner_slots sets the owner offset that write_per_slot uses.
    check_type_ids(report, walk, copies, have_type_candidate);
    check_owner_slots(report, walk, copies);
    write_reader_line(report, walk);
    // When no offset qualified, the fallback 0x70 is not used to list kinds.
    if (have_type_candidate) write_kinds(report, walk, copies);
    if (walk.owner_offset) write_per_slot(report, *walk.owner_offset, copies);
    return true;
}

}  // namespace tarvo
