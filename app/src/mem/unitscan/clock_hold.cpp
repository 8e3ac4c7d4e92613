// The comparison mode of --clockshape: the candidates sampled twice, 5 s
// apart, and their growth per second set against what the search measured.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "common/arithmetic.h"
#include "common/number_text.h"
#include "common/text.h"
#include "mem/mod/process_read.h"
#include "mem/unitscan/clock_shape.h"
#include "mem/unitscan/clock_words.h"
#include "mem/unitscan/probe_parsers.h"
#include "mem/unitscan/probe_texts.h"

namespace tarvo {

namespace {

// Gap between the two samples of each candidate; growth is measured over roughly this span.
constexpr std::chrono::milliseconds kWait{5000};
// At most this many rows are printed, and the rest are only counted in the closing "... and N
// more" line.
constexpr std::size_t kRows = 40;
// A stored rate whose magnitude is at or below this gets no factor, so a near-zero rate from the
// search does not turn into an enormous ratio.
constexpr double kSmallestWas = 0.000001;

// One address that read in both samples: its growth per second now, the second sample's record
// and, when the search's rate is known, the ratio of the two.
struct CompareRow {
    std::uint64_t address = 0;
    double per_sec = 0;
    ClockRecord record;
    std::optional<double> factor;
};

std::string three_decimals(double value) { return fixed_number_text(value, 3); }

}  // namespace

// Each entry has no stored rate, so its row shows ? for was and factor and sorts with the
// unchanged ones. Arguments after the first one that fails to parse are ignored, even if they
// would parse.
std::vector<CandidateEntry> candidates_from_args(const std::vector<std::string>& args) {
    std::vector<CandidateEntry> entries;
    for (const std::string& arg : args) {
        std::optional<std::uint64_t> address = parse_hex_arg(arg);
        if (!address) break;
        entries.push_back({*address, std::nullopt});
    }
    return entries;
}

// A trailing carriage return is cut so CRLF files read the same. Lines that parse_candidate_line
// rejects are skipped without ending the read, and a last line with no newline still counts.
std::vector<CandidateEntry> parse_candidates_text(std::string_view text) {
    std::vector<CandidateEntry> entries;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (std::optional<CandidateLine> candidate = parse_candidate_line(line)) {
            entries.push_back({candidate->address, candidate->value});
        }
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return entries;
}

// Ranks how far a factor is from 1 on a log scale, so a halving and a doubling weigh the same: 2
// and 0.5 both give 693, and 1 gives 0.
std::int64_t change_key(std::optional<double> factor) {
    if (!factor) return 0;
    return saturating_cast<std::int64_t>(std::abs(std::log(*factor)) * 1000);
}

std::string compare_clock_candidates(WaitClock& clock, const GameClient& client, std::vector<CandidateEntry> entries) {
    // Sorting and then std::unique keeps one entry per address. Because std::sort is not stable,
    // which duplicate's stored rate survives is not fixed.
    std::sort(entries.begin(), entries.end(),
              [](const CandidateEntry& a, const CandidateEntry& b) { return a.address < b.address; });
    auto same = [](const CandidateEntry& a, const CandidateEntry& b) { return a.address == b.address; };
    entries.erase(std::unique(entries.begin(), entries.end(), same), entries.end());
    std::vector<std::uint64_t> addresses;
    for (const CandidateEntry& entry : entries) addresses.push_back(entry.address);

    const MonotonicTime t1 = clock.now();
    const std::vector<std::optional<ClockRecord>> first = read_clock_records(memory_of(client), addresses);
    const double d1 = seconds_between(t1, clock.now());
    clock.sleep_for(kWait);
    const MonotonicTime t2 = clock.now();
    const std::vector<std::optional<ClockRecord>> second = read_clock_records(memory_of(client), addresses);
    const double d2 = seconds_between(t2, clock.now());
    // Each read is timed, and the interval runs between the midpoints of the two reads: starts 5.3
    // s apart, a first read of 0.4 s and a second of 0.2 s give 5.3 + (0.2 − 0.4)/2 = 5.2 s.
    const double interval = seconds_between(t1, t2) + (d2 - d1) / 2;

    std::string report;
    auto out = std::back_inserter(report);
    fmt::format_to(out, "watched {} addresses over {} ms\n", entries.size(), fixed_number_text(interval * 1000, 0));
    std::vector<CompareRow> rows;
    std::size_t stopped = 0, unreadable = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // An address unreadable in either sample gets no row and is only counted.
        if (!first[i] || !second[i]) {
            ++unreadable;
            continue;
        }
        // A record whose ticks did not move is counted as stopped but is still listed.
        if (first[i]->ticks == second[i]->ticks) ++stopped;
        // Growth of partial + rate × ticks over the interval: readings 754.0 then 759.0 over 5.0 s
        // give 1.0 per second, and a stored 0.5 makes the factor 2.0.
        CompareRow row{entries[i].address, (second[i]->reading() - first[i]->reading()) / interval, *second[i], {}};
        const std::optional<double>& was = entries[i].was;
        if (was && std::abs(*was) > kSmallestWas) row.factor = row.per_sec / *was;
        rows.push_back(row);
    }
    fmt::format_to(out, "{} stopped dead, {} unreadable\n\n", stopped, unreadable);

    // Largest change comes first. The sort is stable, so rows with equal keys, including all rows
    // without a factor, keep their address order.
    std::stable_sort(rows.begin(), rows.end(), [](const CompareRow& a, const CompareRow& b) {
        return change_key(a.factor) > change_key(b.factor);
    });
    fmt::format_to(out, "{:<18} {:>12} {:>11} {:>11} {:>7}  {:>9} {:>9}\n", "address", "ticks", "per sec", "was",
                   "factor", "as s", "as ms");
    for (std::size_t i = 0; i < rows.size() && i < kRows; ++i) {
        const CompareRow& row = rows[i];
        const std::string was = row.factor ? three_decimals(row.per_sec / *row.factor) : "?";
        const std::string factor = row.factor ? three_decimals(*row.factor) : "?";
        const double reading = row.record.reading();
        fmt::format_to(out, "0x{:012x}     {:>12} {} {} {}  {} {}\n", row.address, row.record.ticks,
                       align_right(three_decimals(row.per_sec), 11), align_right(was, 11), align_right(factor, 7),
                       align_right(hms_text(reading), 9), align_right(hms_text(reading / 1000), 9));
    }
    if (rows.size() > kRows) fmt::format_to(out, "... and {} more\n", rows.size() - kRows);
    report += "\nThe match clock is the one whose factor matches the speed change.\n";
    report += "Check its reading against the clock on screen before believing it.\n";
    return report;
}

}  // namespace tarvo
