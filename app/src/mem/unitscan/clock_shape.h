// --clockshape: timer records of the heap (ticks, tick length, part of the
// current tick) that grow while the game runs; --clockshape hold, or with
// addresses: how the growth of those records changed after the user changed
// the game's speed.
//
// Search: all private memory once (the clock record scan), then the hits
// twice, 5 s apart each; writes "clock-candidates.txt" ("<hex address>
// <per second>" lines, every row). Comparison: reads the file (or takes the
// addresses given) and samples them twice, 5 s apart; it never writes.
// Sample search section:
//   pid 4242 base 0x140000000 version 1.36.2.21179
//   pass 1: 81234 positions shaped like a clock record (2.1s)
//   pass 2: 12 grew over 5000 ms
//   pass 3: 9 grew again over 5000 ms
//
//   address                   ticks         rate    per sec       as s     as ms  pair
//   0x00002f3c0040             3016     0.250000      1.000    0:12:34   0:00:00  0x88
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mem/unitscan/clock_records.h"
#include "mem/unitscan/probe_context.h"

namespace tarvo {

// An address to compare, with the growth per second the search measured.
struct CandidateEntry {
    std::uint64_t address = 0;
    std::optional<double> was;

    bool operator==(const CandidateEntry&) const = default;
};

// The arguments read as addresses, up to the first that is not one.
std::vector<CandidateEntry> candidates_from_args(const std::vector<std::string>& args);
// The lines of the candidates file that start with an address.
std::vector<CandidateEntry> parse_candidates_text(std::string_view text);

// The search's order: "-" rows after the others, each part by closeness_key,
// then address.
void sort_clock_rows(std::vector<ClockRow>& rows);

// |ln factor| x 1000, truncated, saturating, NaN 0; 0 without a factor.
std::int64_t change_key(std::optional<double> factor);

// The comparison section of one client, after its header line.
std::string compare_clock_candidates(WaitClock& clock, const GameClient& client, std::vector<CandidateEntry> entries);

std::string cli_clockshape(const ProbeContext& context, const std::vector<std::string>& args);

}  // namespace tarvo
