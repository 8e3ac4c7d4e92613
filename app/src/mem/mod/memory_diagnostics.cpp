/*
 * Builds the --memscan text report. For each attached client it writes a header, the image and
 * launcher, a summary of its readable memory, a timed parallel slot scan with each hit's name
 * candidates and decoded record, and whether an anchor was found. It then appends the observer tag
 * check and the lineup of one ordinary poll. refresh_game_clients must succeed first, or the
 * report is the reader's status alone. Every section appends to one string passed by reference.
 */
#include "mem/mod/memory_diagnostics.h"

#include <chrono>

#include <fmt/format.h>

#include "common/debug_form.h"
#include "common/text.h"
#include "mem/mod/memory_region.h"
#include "mem/mod/name_candidates.h"
#include "mem/mod/player_slots.h"
#include "mem/mod/race_names.h"
#include "mem/mod/slot_record.h"
#include "mem/mod/slot_scan.h"
#include "mem/units/elapsed_text.h"

namespace tarvo {

namespace {

constexpr std::uint64_t kMiB = 1048576;

// Private and image regions are counted together (private_only is false), so the MB total covers
// both; integer division truncates, so 1.9 MiB shows as 1.
void append_memory_line(const GameClient& client, std::string& report) {
    std::vector<MemoryRegion> regions = list_memory_regions(client, false);
    std::size_t private_count = 0;
    std::uint64_t total = 0;
    for (const MemoryRegion& region : regions) {
        if (region.is_private) ++private_count;
        total += region.size;
    }
    report += fmt::format("memory  : {} regions ({} private), {} MB\n", regions.size(), private_count, total / kMiB);
}

// One line per (hit, name candidate): the text the candidate leads to and the
// record decoded afresh.
void append_hit_lines(const GameClient& client, const std::vector<std::uint64_t>& hits, std::string& report) {
    // Each hit repeats the name search from scratch; an unreadable name prints as the debug form
    // of an empty string.
    for (std::uint64_t hit : hits) {
        for (const NameCandidate& candidate : name_pointer_candidates(client, hit)) {
            std::string name = name_text_at(client, hit, candidate.back_offset, candidate.indirect).value_or("");
            report += fmt::format("  0x{:012x} -0x{:x}{} {} {}\n", hit, candidate.back_offset,
                                  candidate.indirect ? " indirect" : "", debug_form(name),
                                  debug_form(read_slot_record(client, hit)));
        }
    }
}

void append_client_section(const GameReader& reader, std::size_t number, const GameClient& client,
                           std::string& report) {
    report += fmt::format("\n=== client {} : pid {} base 0x{:x} version {} ===\n", number, client.pid,
                          client.module_base, client.version.value_or("?"));
    report += fmt::format("image   : {} ({} MB)\n", client.path, client.module_size / kMiB);
    report += fmt::format("launcher: {}\n", parent_process_of(client).value_or("unknown"));
    append_memory_line(client, report);

    // Only the scan is timed, and it uses the reader's own clock rather than a fixed system clock.
    const auto started = game_reader_now(reader);
    std::vector<std::uint64_t> hits = scan_regions_parallel(client, list_memory_regions(client, true));
    const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(game_reader_now(reader) - started);
    report += fmt::format("scan    : {} candidates in {}\n", hits.size(), elapsed_text(took));
    append_hit_lines(client, hits, report);

    // The anchor comes from a fresh rescan, separate from the hits listed above.
    if (std::optional<SlotAnchor> anchor = rescan_for_anchor(client)) {
        report += fmt::format("anchor  : {} slots, name at -0x{:x}{}\n", anchor->slot_addrs.size(), anchor->name_offset,
                              anchor->name_indirect ? " (indirect)" : "");
    } else {
        report += "anchor  : not found (no match in progress?)\n";
    }
}

}  // namespace

std::string clock_text(const std::optional<std::uint32_t>& clock_ms) {
    if (!clock_ms) return "none";
    // Minutes are not wrapped: 3725000 ms gives 62:05 (3725000 / 60000 = 62, 3725 % 60 = 5).
    return fmt::format("{:02}:{:02}", *clock_ms / 60000, *clock_ms / 1000 % 60);
}

std::string memory_diagnostics(GameReader& reader) {
    if (!refresh_game_clients(reader)) return reader.status + "\n";

    std::string report;
    // Clients are numbered from 1, in the order the reader holds them.
    for (std::size_t i = 0; i < reader.clients.size(); ++i) {
        append_client_section(reader, i + 1, reader.clients[i], report);
    }

    std::optional<std::string> tag = find_observer_tag(reader);
    report += fmt::format("observer: {}\n", tag ? fmt::format("own slot carries {} \xE2\x80\x94 this client is watching",
                                                              debug_form(*tag))
                                                : "no observer slot with a battle tag \xE2\x80\x94 this client is playing");

    // The poll runs after the client sections, so the reader status printed below is the one the
    // poll left.
    GameSnapshot snapshot = poll_game(reader);
    report += fmt::format("\n{} - mode: {} - clock: {}\n", reader.status, match_format(snapshot.players),
                          clock_text(snapshot.clock_ms));
    for (const TeamPlayers& team : group_players_by_team(snapshot.players)) {
        report += fmt::format("  team {}: {} players\n", team.first, team.second.size());
    }
    for (const MemPlayer& player : snapshot.players) {
        report += fmt::format("  slot color={} team={} {} {} ai={} state={}\n", align_left(std::to_string(player.color), 2),
                              player.team, align_left(terminal_text(player.name), 20), align_left(race_name(player.race), 9),
                              player.is_ai, player.slot_state);
    }
    return report;
}

}  // namespace tarvo
