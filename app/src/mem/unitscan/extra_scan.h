// --extrascan: raw evidence for two groups of game-memory layouts besides the
// units: the research objects in the object registries, and the per-player
// economy nodes (found through their marker), with the words of those nodes
// that change over 45 seconds.
//
// Memory read: the first client's private memory (the registry marker on the
// scan workers, the economy marker on this thread), the registry and instance
// lists, 144 bytes of up to two objects per research registry, 320 bytes of
// every economy node twice. Waits: 45 s. No files.
// Sample lines:
//   lineup  : colours [0, 1]
//   2. economy — marker orp^glf` : 8 hit(s) in 12.5ms
//   3. economy — the word that moves over 45000 ms, in 8 node(s)
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mem/mod/game_client.h"
#include "mem/mod/mem_player.h"
#include "mem/unitscan/probe_context.h"
#include "mem/unitscan/sort_routines.h"

namespace tarvo {

std::string cli_extrascan(const ProbeContext& context);

// Everything after the attach: the lineup line and the sections, for the
// client and the lineup of one poll.
void scan_research_and_economy(std::string& report, const ProbeContext& context, const GameClient& client,
                               const std::vector<MemPlayer>& lineup);

// Sections 2 and 3: the economy nodes, then, 45 s later on the context's
// clock, the words of each kind's nodes that moved in a few of them.
void write_economy_nodes(std::string& report, const ProbeContext& context, const GameClient& client);

// The objects of the list nodes that read_node_object confirms, in list
// order, at most `limit`.
std::vector<std::uint64_t> collect_list_objects(const GameClient& client, const std::vector<std::uint64_t>& nodes,
                                                std::size_t limit);

// The FourCC texts at +0x5c of the objects; unreadable words and words
// without a text are skipped.
std::vector<std::string> read_object_fourccs(const GameClient& client, const std::vector<std::uint64_t>& objects);

// "+0x{offset:x}={value}" for every u32 at 0, 4, 8 ... that equals a lineup colour.
std::vector<std::string> format_colour_words(const std::vector<std::uint8_t>& bytes,
                                             const std::vector<std::uint32_t>& colours);

// "      +0x{:03x}  " and the line's bytes as two-digit hexadecimal, 16 a line.
std::vector<std::string> hex_dump_lines(const std::vector<std::uint8_t>& bytes);

// Every address of the economy marker in the client's private memory,
// ascending, each once; one region after the other on this thread.
std::vector<std::uint64_t> scan_economy_marker(const GameClient& client);

// The address 0x20 below a marker hit (0 when the hit lies lower).
std::uint64_t economy_node_of(std::uint64_t hit);

// A node of kinds 1 to 5 as its first read saw it.
struct EconomyNode {
    std::uint64_t address = 0;
    std::uint64_t owner = 0;
    std::uint32_t kind = 0;
    std::vector<std::uint8_t> first;  // 1 to 320 bytes

    bool operator==(const EconomyNode&) const = default;
};

struct WordChange {
    std::uint64_t node_index = 0;  // in the kind's list
    std::uint32_t old_value = 0;
    std::uint32_t new_value = 0;

    bool operator==(const WordChange&) const = default;
};

struct MovedOffset {
    std::uint64_t offset = 0;
    std::vector<WordChange> changes;
};

// The u32 at the offset that differs between a node's first snapshot and its
// new one; nodes and snapshots pair in order, a node without both values
// gives nothing.
std::vector<WordChange> diff_word_at(const std::vector<EconomyNode>& nodes,
                                     const std::vector<std::optional<std::vector<std::uint8_t>>>& snapshots,
                                     std::size_t offset);

// "{value}:{count}" for the first `limit` pairs.
std::vector<std::string> format_value_counts(const std::vector<ValueCount>& pairs, std::size_t limit);

// "k{kind}={u32 at +0xd8}" for the first `limit` nodes; 0 for a first snapshot
// shorter than 220 bytes.
std::vector<std::string> format_documented_words(const std::vector<EconomyNode>& nodes, std::size_t limit);

}  // namespace tarvo
