/*
 * Builds the --extrascan report for the first running game client, appending everything to one
 * string in order. After the lineup colours it finds the registry marker, lists the registry nodes
 * from the first hit, and validates and sorts their holders. Section 1 lists holders whose sampled
 * objects mostly carry a FourCC at +0x5c, and section 1b names the registry objects that enclose
 * each lineup slot record. The economy sections then follow through write_economy_nodes, whose 45
 * s wait means the report returns only after it.
 */
#include "mem/unitscan/extra_scan.h"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "common/arithmetic.h"
#include "common/debug_form.h"
#include "mem/mod/process_read.h"
#include "mem/units/byte_fields.h"
#include "mem/units/marker_scan.h"
#include "mem/units/object_lists.h"
#include "mem/units/registry_list.h"
#include "mem/units/research_pieces.h"
#include "mem/unitscan/probe_reads.h"
#include "mem/unitscan/probe_texts.h"

namespace tarvo {

namespace {

// At most 24 objects of each registry are examined and 6 of their FourCCs and flag bytes are
// shown. Only the first two objects are dumped, at 0x90 bytes each, which gives nine hex lines
// apiece.
constexpr std::size_t kObjectsPerRegistry = 24;
constexpr std::size_t kObjectsShown = 6;
constexpr std::size_t kObjectsDumped = 2;
constexpr std::size_t kObjectDumpBytes = 0x90;
// A lineup slot record counts as enclosed when it lies 0 to 0x5ff bytes past an object's start,
// both bounds included.
constexpr std::uint64_t kEnclosureReach = 0x5ff;

void write_lines(std::string& report, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) report += line + "\n";
}

// Section 1: the holders whose objects mostly carry a FourCC at +0x5c, with
// dumps of their first two objects.
void write_research_registries(std::string& report, const GameClient& client,
                               const std::vector<RegistryHolder>& holders,
                               const std::vector<std::uint32_t>& colours) {
    auto out = std::back_inserter(report);
    report += "\n1. upgrades \xE2\x80\x94 registries whose objects look like research\n";
    std::size_t counted = 0;
    for (const RegistryHolder& holder : holders) {
        std::vector<std::uint64_t> objects =
            collect_list_objects(client, walk_object_list(client, holder.instance_list_head), kObjectsPerRegistry);
        std::vector<std::string> codes = read_object_fourccs(client, objects);
        // At least half the examined objects must read a FourCC, so with 24 objects 12 codes pass
        // and 11 fail. codes holds only the objects that read, so the codes shown need not belong
        // to the first objects.
        if (objects.empty() || 2 * codes.size() < objects.size()) continue;
        std::vector<std::string> shown(codes.begin(), codes.begin() + std::min(codes.size(), kObjectsShown));
        fmt::format_to(out, "  0x{:<5x} {:>5} obj, +0x5c reads {} of {} as FourCC: {}  slot/level {}\n",
                       holder.registry_id, holder.confirmed_count, codes.size(), objects.size(), fmt::join(shown, " "),
                       fmt::join(format_object_flag_bytes(client, objects, kObjectsShown), " "));
        ++counted;
        // Each dump is checked against the lineup colours: every aligned word equal to a colour is
        // listed by offset before the hex lines.
        for (std::size_t i = 0; i < objects.size() && i < kObjectsDumped; ++i) {
            auto bytes = read_process_bytes_partial(client, objects[i], kObjectDumpBytes);
            if (!bytes) continue;
            std::vector<std::string> words = format_colour_words(*bytes, colours);
            fmt::format_to(out, "    obj 0x{:012x} words equal to a lineup colour: {}\n", objects[i],
                           words.empty() ? std::string("none") : fmt::format("{}", fmt::join(words, " ")));
            write_lines(report, hex_dump_lines(*bytes));
        }
    }
    // This line appears only when no holder passed the FourCC test, including when there are no
    // holders at all.
    if (counted == 0) report += "  none \xE2\x80\x94 nothing researched yet, or the offsets moved\n";
}

// Section 1b: which registries' objects enclose the lineup's slot records.
void write_player_mapping(std::string& report, const GameClient& client, const std::vector<RegistryEntry>& entries,
                          const std::vector<MemPlayer>& lineup) {
    auto out = std::back_inserter(report);
    std::vector<std::string> addresses;
    for (const MemPlayer& player : lineup) addresses.push_back(fmt::format("c{}@0x{:x}", player.color, player.addr));
    fmt::format_to(out, "\n1b. player mapping\n  lineup addresses: {}\n", fmt::join(addresses, " "));
    for (const RegistryEntry& entry : entries) {
        // Entries with a zero list head have no list to walk and write nothing.
        if (entry.instance_list_head == 0) continue;
        std::vector<std::string> notes;
        for (std::uint64_t node : walk_object_list(client, entry.instance_list_head)) {
            auto found = read_node_object(client, node);
            if (!found) continue;
            const std::uint64_t object = found->second;
            for (const MemPlayer& player : lineup) {
                // The first test keeps the subtraction from wrapping. An object at 0x1000 and a
                // slot at 0x1240 give c<colour>@+0x240, while a slot at 0xff8 fails the first test
                // and is skipped.
                if (player.addr >= object && player.addr - object <= kEnclosureReach) {
                    notes.push_back(fmt::format("c{}@+0x{:x}", player.color, player.addr - object));
                }
            }
        }
        if (notes.empty()) continue;
        fmt::format_to(out, "  0x{:<5x} node 0x{:012x} encloses {}\n", entry.registry_id, entry.node,
                       fmt::join(notes, " "));
    }
}

}  // namespace

std::vector<std::uint64_t> collect_list_objects(const GameClient& client, const std::vector<std::uint64_t>& nodes,
                                                std::size_t limit) {
    std::vector<std::uint64_t> objects;
    for (std::uint64_t node : nodes) {
        // The limit counts objects that read, not nodes walked, so unreadable nodes make the walk
        // go further along the list.
        if (objects.size() >= limit) break;
        if (auto found = read_node_object(client, node)) objects.push_back(found->second);
    }
    return objects;
}

std::vector<std::string> read_object_fourccs(const GameClient& client, const std::vector<std::uint64_t>& objects) {
    std::vector<std::string> texts;
    for (std::uint64_t object : objects) {
        if (auto text = read_fourcc_5c(client, object)) texts.push_back(*text);
    }
    return texts;
}

std::vector<std::string> format_colour_words(const std::vector<std::uint8_t>& bytes,
                                             const std::vector<std::uint32_t>& colours) {
    std::vector<std::string> texts;
    for (std::size_t offset = 0; offset + 4 <= bytes.size(); offset += 4) {
        // The loop bound keeps offset + 4 inside the bytes, so the word always exists. A trailing
        // 1 to 3 bytes are never tested.
        const std::uint32_t value = *u32_at(bytes, offset);
        if (std::find(colours.begin(), colours.end(), value) != colours.end()) {
            texts.push_back(fmt::format("+0x{:x}={}", offset, value));
        }
    }
    return texts;
}

std::vector<std::string> hex_dump_lines(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::string> lines;
    const std::vector<std::string> digits = hex_byte_texts(bytes);
    // Each line holds 16 bytes with a three-hex-digit offset. For example, 0x90 bytes give nine
    // lines from +0x000 to +0x080, and a length that is not a multiple of 16 ends on a shorter
    // line.
    for (std::size_t start = 0; start < digits.size(); start += 16) {
        auto first = digits.begin() + static_cast<std::ptrdiff_t>(start);
        auto last = digits.begin() + static_cast<std::ptrdiff_t>(std::min(start + 16, digits.size()));
        lines.push_back(fmt::format("      +0x{:03x}  {}", start, fmt::join(first, last, " ")));
    }
    return lines;
}

std::string cli_extrascan(const ProbeContext& context) {
    std::optional<GameClient> client = first_game_client(context);
    // Without a game client the whole report is the no-client line.
    if (!client) return std::string(kNoClientRunning) + "\n";
    const std::vector<MemPlayer> lineup = probe_lineup(context);
    std::string report;
    scan_research_and_economy(report, context, *client, lineup);
    return report;
}

void scan_research_and_economy(std::string& report, const ProbeContext& context, const GameClient& client,
                               const std::vector<MemPlayer>& lineup) {
    std::vector<std::uint32_t> colours;
    for (const MemPlayer& player : lineup) colours.push_back(player.color);
    report += "lineup  : colours " + debug_form(colours) + "\n";

    std::vector<std::uint64_t> hits = scan_registry_markers(client);
    // With no registry marker the report stops here, so sections 1, 1b, 2 and 3 are all left out.
    if (hits.empty()) {
        report += "registry: marker not found\n";
        return;
    }
    // Only the first marker hit is used, and the node list starts 0x20 before it. The subtraction
    // wraps rather than failing for a hit below 0x20.
    const std::vector<RegistryEntry> entries = list_registry_nodes(client, wrapping_sub<std::uint64_t>(hits.front(), 0x20));
    std::vector<RegistryHolder> holders = collect_validated_holders(entries, client);
    // Holders are reported in descending order of count.
    sort_holders_by_count_desc(holders);

    write_research_registries(report, client, holders, colours);
    write_player_mapping(report, client, entries, lineup);
    write_economy_nodes(report, context, client);
}

}  // namespace tarvo
