/*
 * Builds the --obscheck report. For each client it scans private regions for observer-slot records
 * and prints the hit count, then for at most the first 40 hits prints the team, the raw record
 * fields and up to six name labels. A failed client search makes the report its error text alone.
 */
#include "mem/mod/observer_diagnostics.h"

#include <optional>
#include <tuple>

#include <fmt/format.h>

#include "common/debug_form.h"
#include "common/text.h"
#include "mem/mod/memory_region.h"
#include "mem/mod/process_read.h"
#include "mem/mod/slot_record.h"
#include "mem/mod/slot_scan.h"

namespace tarvo {

namespace {

// Only the first hits of a client are decoded, each with one name search.
constexpr std::size_t kDecodedHits = 40;
constexpr std::size_t kLabelsPerHit = 6;

std::string team_text(const GameClient& client, std::uint64_t slot) {
    // A slot too close to zero for the team offset, or an unreadable team, shows as 0; the
    // all-ones value prints as -1.
    std::uint32_t team = slot >= kSlotTeamBack ? read_process_u32(client, slot - kSlotTeamBack).value_or(0) : 0;
    return team == 0xFFFFFFFFu ? "-1" : std::to_string(team);
}

// (race, colour, slot state, computer flag) as stored, without the record test.
std::optional<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, bool>> raw_record(const GameClient& client,
                                                                                        std::uint64_t slot) {
    if (slot < kSlotColorBack) return std::nullopt;
    auto race = read_process_u32(client, slot);
    auto color = read_process_u32(client, slot - kSlotColorBack);
    auto slot_state = read_process_u32(client, slot - kSlotStateBack);
    auto controller = read_process_u32(client, slot - kSlotControllerBack);
    // Any unreadable field makes the whole record nullopt; only a controller value of 1 counts as
    // a computer.
    if (!race || !color || !slot_state || !controller) return std::nullopt;
    return std::tuple{*race, *color, *slot_state, *controller == 1};
}

void append_client_report(const GameClient& client, std::string& report) {
    std::vector<std::uint64_t> hits = scan_observer_regions(client, list_memory_regions(client, true));
    report += fmt::format("pid {}: {} record(s) with an observer team (24 or -1)\n", client.pid, hits.size());
    // Every hit is counted above, but only the first 40 are decoded, each with its own name
    // search.
    for (std::size_t i = 0; i < hits.size() && i < kDecodedHits; ++i) {
        std::uint64_t slot = hits[i];
        std::string labels;
        for (const std::string& label :
             collect_back_offset_labels(client, slot, name_pointer_candidates(client, slot), kLabelsPerHit)) {
            if (!labels.empty()) labels += "  ";
            labels += terminal_text(label);  // texts from memory reach a terminal
        }
        report += fmt::format("  0x{:012x} team={} {}  {}\n", slot, team_text(client, slot),
                              debug_form(raw_record(client, slot)), labels);
    }
}

}  // namespace

std::vector<std::string> collect_back_offset_labels(const GameClient& client, std::uint64_t slot,
                                                    const std::vector<NameCandidate>& candidates, std::size_t max) {
    std::vector<std::string> labels;
    for (const NameCandidate& candidate : candidates) {
        // Candidates that lead to no text do not use up the limit; the loop stops once max labels
        // are collected.
        if (labels.size() >= max) break;
        if (auto label = label_string_at_back_offset(client, slot, candidate.back_offset, candidate.indirect)) {
            labels.push_back(std::move(*label));
        }
    }
    return labels;
}

std::string observer_diagnostics_report(const Result<std::vector<GameClient>>& clients) {
    // The error text gets the same trailing newline that every report line has.
    if (!clients) return clients.error() + "\n";
    std::string report;
    for (const GameClient& client : *clients) append_client_report(client, report);
    return report;
}

// Searches for clients anew on each call.
std::string observer_diagnostics() { return observer_diagnostics_report(find_game_clients()); }

}  // namespace tarvo
