// Sections 2 and 3 of --extrascan: the economy nodes and their moving words.
#include <algorithm>
#include <chrono>
#include <iterator>

#include <fmt/format.h>

#include "common/arithmetic.h"
#include "mem/mod/memory_region.h"
#include "mem/mod/process_read.h"
#include "mem/mod/region_scan.h"
#include "mem/units/byte_fields.h"
#include "mem/units/marker_scan.h"
#include "mem/units/research_pieces.h"
#include "mem/unitscan/extra_scan.h"

namespace tarvo {

namespace {

// Scan windows are 1 MiB each. Because of the 8-byte overlap, a marker lying wholly inside the
// overlap is seen by both windows, which is why scan_economy_marker removes duplicate hits.
constexpr std::size_t kScanWindowBytes = std::size_t{1} << 20;
// Enough for a marker across a window seam to lie whole in the next window.
constexpr std::size_t kScanOverlapBytes = 8;
// The marker sits 0x20 bytes into its node. The owner pointer, the kind word and the documented
// word are all read at offsets from the node's start, not from the hit.
constexpr std::uint64_t kMarkerInNode = 0x20;
constexpr std::uint64_t kOwnerOffset = 0x58;
constexpr std::uint64_t kKindOffset = 0x84;
constexpr std::size_t kDocumentedOffset = 0xd8;
// Nodes of kinds 1 to 5 are copied 320 bytes at a time, and section 3 compares their 80 aligned
// u32 words at offsets 0 to 0x13c.
constexpr std::size_t kNodeBytes = 320;
constexpr std::size_t kKindsShown = 12;
constexpr std::size_t kNodesShown = 6;
constexpr std::size_t kOffsetsShown = 6;
constexpr std::size_t kChangesShown = 5;
// Section 3 sleeps 45 s on the context's clock between the copy made in read_economy_nodes and the
// second snapshot. A word therefore moves only if it changed during that wait plus the reading
// time.
constexpr std::chrono::milliseconds kMoveWait{45000};

std::string marker_text(const Marker& marker) { return std::string(marker.begin(), marker.end()); }

// kinds counts every hit whose kind and owner read, even kinds outside 1 to 5, and owners holds
// each distinct owner once. Only nodes keep their bytes.
struct EconomyFindings {
    std::vector<EconomyNode> nodes;  // kinds 1 to 5, in hit order
    std::vector<ValueCount> kinds;   // first-seen order
    std::vector<std::uint64_t> owners;
};

// A hit whose kind or owner fails to read is dropped from all three lists. The searches for an
// existing kind or owner are linear, so the cost grows with the number of distinct values.
EconomyFindings read_economy_nodes(const GameClient& client, const std::vector<std::uint64_t>& hits) {
    EconomyFindings found;
    for (std::uint64_t hit : hits) {
        const std::uint64_t node = economy_node_of(hit);
        auto kind = read_process_u32(client, wrapping_add(node, kKindOffset));
        auto owner = read_process_pointer(client, wrapping_add(node, kOwnerOffset));
        if (!kind || !owner) continue;
        auto pair = std::find_if(found.kinds.begin(), found.kinds.end(),
                                 [&](const ValueCount& count) { return count.value == *kind; });
        if (pair == found.kinds.end()) found.kinds.push_back({*kind, 1});
        else ++pair->count;
        if (std::find(found.owners.begin(), found.owners.end(), *owner) == found.owners.end()) {
            found.owners.push_back(*owner);
        }
        // Kinds outside 1..5 are counted above but keep no bytes, so section 3 never sees them. A
        // node whose bytes fail to read is left out the same way.
        if (*kind < 1 || *kind > 5) continue;
        if (auto bytes = read_process_bytes_partial(client, node, kNodeBytes)) {
            found.nodes.push_back({node, *owner, *kind, std::move(*bytes)});
        }
    }
    return found;
}

std::string change_text(const WordChange& change) {
    return fmt::format("n{}:{}->{}", change.node_index, change.old_value, change.new_value);
}

// Section 3 for the nodes of one kind.
void write_kind_moves(std::string& report, const GameClient& client, std::uint32_t kind,
                      const std::vector<EconomyNode>& nodes) {
    auto out = std::back_inserter(report);
    std::vector<std::uint64_t> addresses;
    for (const EconomyNode& node : nodes) addresses.push_back(node.address);
    // The nodes are read again after the caller's wait, and snapshot i belongs to node i.
    const auto again = snapshot_objects(client, addresses);
    std::vector<MovedOffset> moved;
    for (std::size_t offset = 0; offset + 4 <= kNodeBytes; offset += 4) {
        std::vector<WordChange> changes = diff_word_at(nodes, again, offset);
        // An offset counts as moved only when some nodes changed and at most a quarter did. With 8
        // nodes, 1 or 2 changes qualify but 3 do not; with fewer than 4 nodes even one change
        // fails, so nothing is listed.
        if (!changes.empty() && 4 * changes.size() <= nodes.size()) moved.push_back({offset, std::move(changes)});
    }
    fmt::format_to(out, "  kind {}: {} of {} node(s), {} offset(s) moved in a few\n", kind, nodes.size(), nodes.size(),
                   moved.size());
    for (std::size_t i = 0; i < moved.size() && i < kOffsetsShown; ++i) {
        std::vector<std::string> texts;
        for (std::size_t c = 0; c < moved[i].changes.size() && c < kChangesShown; ++c) {
            texts.push_back(change_text(moved[i].changes[c]));
        }
        fmt::format_to(out, "    +0x{:<4x} {}\n", moved[i].offset, fmt::join(texts, "  "));
    }
    // When no kind 1 offset moved, the first node's bytes from before the wait are dumped instead,
    // as 20 lines for a full 320-byte copy.
    if (moved.empty() && kind == 1) {
        fmt::format_to(out, "    node 0x{:012x} owner 0x{:012x} reads, 16 B per line:\n", nodes.front().address,
                       nodes.front().owner);
        for (const std::string& line : hex_dump_lines(nodes.front().first)) report += line + "\n";
    }
}

}  // namespace

// A hit below 0x20 maps to node 0 rather than wrapping below zero.
std::uint64_t economy_node_of(std::uint64_t hit) { return hit < kMarkerInNode ? 0 : hit - kMarkerInNode; }

std::vector<std::uint64_t> scan_economy_marker(const GameClient& client) {
    std::vector<MemoryRegion> regions = list_memory_regions(client, true);
    std::vector<std::uint64_t> hits = scan_regions_in_order(
        memory_of(client), regions, ScanWindows{kScanWindowBytes, kScanOverlapBytes},
        [](std::uint64_t address, std::span<const std::uint8_t> bytes, std::vector<std::uint64_t>& found) {
            find_marker(kEconomyMarker, address, bytes, found);
        });
    sort_u64s(hits);
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
    return hits;
}

// A node whose snapshot is missing, or where either copy gives no word at offset, yields no
// change. node_index is the node's position in nodes and prints as n0, n1 and so on.
std::vector<WordChange> diff_word_at(const std::vector<EconomyNode>& nodes,
                                     const std::vector<std::optional<std::vector<std::uint8_t>>>& snapshots,
                                     std::size_t offset) {
    std::vector<WordChange> changes;
    for (std::size_t i = 0; i < nodes.size() && i < snapshots.size(); ++i) {
        if (!snapshots[i]) continue;
        auto old_value = u32_at(nodes[i].first, offset);
        auto new_value = u32_at(*snapshots[i], offset);
        if (old_value && new_value && *old_value != *new_value) changes.push_back({i, *old_value, *new_value});
    }
    return changes;
}

std::vector<std::string> format_value_counts(const std::vector<ValueCount>& pairs, std::size_t limit) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < pairs.size() && i < limit; ++i) {
        texts.push_back(fmt::format("{}:{}", pairs[i].value, pairs[i].count));
    }
    return texts;
}

std::vector<std::string> format_documented_words(const std::vector<EconomyNode>& nodes, std::size_t limit) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < nodes.size() && i < limit; ++i) {
        // A node too short to hold the word at 0xd8 shows 0, the same as a true zero.
        texts.push_back(fmt::format("k{}={}", nodes[i].kind, u32_at(nodes[i].first, kDocumentedOffset).value_or(0)));
    }
    return texts;
}

void write_economy_nodes(std::string& report, const ProbeContext& context, const GameClient& client) {
    auto out = std::back_inserter(report);
    ProbeStopwatch stopwatch(*context.clock);
    const std::vector<std::uint64_t> hits = scan_economy_marker(client);
    fmt::format_to(out, "\n2. economy \xE2\x80\x94 marker {} : {} hit(s) in {}\n", marker_text(kEconomyMarker),
                   hits.size(), stopwatch.elapsed_text());
    EconomyFindings found = read_economy_nodes(client, hits);
    sort_value_counts_by_value(found.kinds);
    // The node count printed is every marker hit, including hits whose kind or owner did not read.
    // The kinds are shown sorted by value, at most 12 value:count pairs.
    fmt::format_to(out, "  {} node(s), {} distinct owner(s), kind@+0x{:x}: {}\n", hits.size(), found.owners.size(),
                   kKindOffset, fmt::join(format_value_counts(found.kinds, kKindsShown), " "));
    fmt::format_to(out, "  documented +0x{:x} on the first few: {}\n", kDocumentedOffset,
                   fmt::join(format_documented_words(found.nodes, kNodesShown), " "));

    fmt::format_to(out, "\n3. economy \xE2\x80\x94 the word that moves over {} ms, in {} node(s)\n", kMoveWait.count(),
                   found.nodes.size());
    context.clock->sleep_for(kMoveWait);
    // Kind 3 is never examined here, and a kind with no node writes no lines.
    for (std::uint32_t kind : {1u, 2u, 4u, 5u}) {
        std::vector<EconomyNode> of_kind;
        for (const EconomyNode& node : found.nodes) {
            if (node.kind == kind) of_kind.push_back(node);
        }
        if (!of_kind.empty()) write_kind_moves(report, client, kind, of_kind);
    }
}

}  // namespace tarvo
