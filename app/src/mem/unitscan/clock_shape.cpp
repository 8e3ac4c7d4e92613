/*
 * Searches a game client's memory for timer records that keep counting, in three passes. The first
 * scans private memory once for positions shaped like a record. After 5 s, a sweep keeps those
 * with more ticks at an unchanged tick length. After 5 s more, another sweep keeps those that grew
 * again and measures their growth per second between the last two sweeps. The survivors are
 * labelled by classify_clock_records, sorted by sort_clock_rows, printed and written to the
 * candidates file. cli_clockshape chooses between this search and compare_clock_candidates, which
 * re-measures saved or given addresses; the file links the two.
 */
#include "mem/unitscan/clock_shape.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "platform/file_read.h"
#include "common/number_text.h"
#include "common/text.h"
#include "common/utf8.h"
#include "mem/mod/memory_region.h"
#include "mem/mod/process_read.h"
#include "mem/mod/research_scans.h"
#include "mem/unitscan/clock_words.h"
#include "mem/unitscan/probe_texts.h"
#include "platform/file_write.h"

namespace tarvo {

namespace {

constexpr std::chrono::milliseconds kPassWait{5000};
constexpr std::size_t kRows = 40;
// When the file cannot be written, this many of the first rows are printed as a ready command
// line.
constexpr std::size_t kHandAddresses = 8;
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{256} << 20;

struct ClockHit {
    std::uint64_t address = 0;
    ClockRecord record;
};

// One timed re-read: records parallel to the hits that were read, when the reading started and how
// long it took.
struct Sweep {
    std::vector<std::optional<ClockRecord>> records;
    MonotonicTime start;
    double seconds = 0;
};

Sweep sweep(WaitClock& clock, const GameClient& client, const std::vector<ClockHit>& hits) {
    std::vector<std::uint64_t> addresses;
    addresses.reserve(hits.size());
    for (const ClockHit& hit : hits) addresses.push_back(hit.address);
    Sweep result;
    result.start = clock.now();
    result.records = read_clock_records(memory_of(client), addresses);
    result.seconds = seconds_between(result.start, clock.now());
    return result;
}

// The hits whose record is still there, with more ticks of the same length.
std::vector<ClockHit> still_growing(const std::vector<ClockHit>& hits, const Sweep& now) {
    // Ticks must rise strictly and the rate must stay exactly equal. A kept hit carries the new
    // record, so the next pass is compared with this one.
    std::vector<ClockHit> kept;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const std::optional<ClockRecord>& record = now.records[i];
        if (record && record->ticks > hits[i].record.ticks && record->rate == hits[i].record.rate) {
            kept.push_back({hits[i].address, *record});
        }
    }
    return kept;
}

std::vector<ClockHit> shaped_positions(const GameClient& client) {
    // Duplicate addresses from the scan are dropped after sorting, so each address is swept once
    // and gets one row.
    const std::vector<MemoryRegion> regions = list_memory_regions(client, true);
    std::vector<ClockRecordHit> found = clock_record_scan_worker(client, regions);
    std::vector<ClockHit> hits;
    hits.reserve(found.size());
    for (const ClockRecordHit& hit : found) {
        hits.push_back({hit.address, {hit.fraction, static_cast<std::int32_t>(hit.ticks), hit.period}});
    }
    std::sort(hits.begin(), hits.end(), [](const ClockHit& a, const ClockHit& b) { return a.address < b.address; });
    auto same = [](const ClockHit& a, const ClockHit& b) { return a.address == b.address; };
    hits.erase(std::unique(hits.begin(), hits.end(), same), hits.end());
    return hits;
}

std::vector<ClockRow> collect_clock_rows(const std::vector<ClockHit>& survivors, const std::vector<double>& per_sec) {
    // Besides the candidates, classify_clock_records gets the set of all surviving addresses and
    // how many survivors share each tick count.
    std::vector<ClockCandidate> candidates;
    std::set<std::uint64_t> addresses;
    std::map<std::uint32_t, std::size_t> tick_counts;
    for (std::size_t i = 0; i < survivors.size(); ++i) {
        const ClockHit& hit = survivors[i];
        const auto ticks = static_cast<std::uint32_t>(hit.record.ticks);
        candidates.push_back({{hit.address, hit.record.partial, ticks, hit.record.rate}, per_sec[i]});
        addresses.insert(hit.address);
        ++tick_counts[ticks];
    }
    std::vector<ClockRow> rows;
    // The i-th classified result is paired with survivors[i]'s record, which needs one result per
    // candidate, in input order.
    for (std::size_t i = 0; auto& [label, candidate] : classify_clock_records(candidates, addresses, tick_counts)) {
        rows.push_back({std::move(label), candidate.record.address, survivors[i].record, candidate.rate});
        ++i;
    }
    return rows;
}

void report_rows(std::string& report, const std::vector<ClockRow>& rows) {
    auto out = std::back_inserter(report);
    fmt::format_to(out, "\n{:<18} {:>12} {:>12} {:>10}  {:>9} {:>9}  pair\n", "address", "ticks", "rate", "per sec",
                   "as s", "as ms");
    for (std::size_t i = 0; i < rows.size() && i < kRows; ++i) {
        const ClockRow& row = rows[i];
        const double reading = row.record.reading();
        fmt::format_to(out, "0x{:012x}     {:>12} {} {}  {} {}  {}\n", row.address, row.record.ticks,
                       align_right(fixed_number_text(row.record.rate, 6), 12),
                       align_right(fixed_number_text(row.per_sec, 3), 10), align_right(hms_text(reading), 9),
                       align_right(hms_text(reading / 1000), 9), row.label);
    }
    if (rows.size() > kRows) fmt::format_to(out, "... and {} more\n", rows.size() - kRows);
}

// Every row goes to the file, not just the 40 printed; its lines are what parse_candidates_text
// reads back in hold mode.
void write_candidates(const ProbeContext& context, const std::vector<ClockRow>& rows, std::string& report) {
    auto out = std::back_inserter(report);
    std::string file;
    for (const std::string& line : format_candidate_lines(rows)) file += line;
    Status written = write_whole_file(context.folder / kClockCandidatesFile,
                                      std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
    if (written) {
        fmt::format_to(out,
                       "\n{} candidates written to {}.\n"
                       "Now change the game's speed \u2014 leave it running, the addresses are\n"
                       "heap \u2014 and rerun as:  tarvo.exe --clockshape hold\n",
                       rows.size(), kClockCandidatesFile);
    } else {
        fmt::format_to(out, "\ncould not write {}: {}\npass the addresses by hand:  tarvo.exe --clockshape {}\n",
                       kClockCandidatesFile, written.error(), fmt::join(candidate_address_texts(rows, kHandAddresses), " "));
    }
}

void search_client(const ProbeContext& context, const GameClient& client, std::string& report) {
    auto out = std::back_inserter(report);
    WaitClock& clock = *context.clock;
    const MonotonicTime start = clock.now();
    // Pass 1 timing covers the region listing and the scan together.
    std::vector<ClockHit> hits = shaped_positions(client);
    fmt::format_to(out, "pass 1: {} positions shaped like a clock record ({}s)\n", hits.size(),
                   fixed_number_text(static_cast<float>(seconds_between(start, clock.now())), 1));
    if (hits.empty()) {
        report += "nothing has the shape \u2014 widen the bounds before rerunning\n";
        return;
    }

    clock.sleep_for(kPassWait);
    const Sweep second = sweep(clock, client, hits);
    hits = still_growing(hits, second);
    fmt::format_to(out, "pass 2: {} grew over {} ms\n", hits.size(), kPassWait.count());
    if (hits.empty()) {
        report += "nothing grew \u2014 is the game actually running, and not paused or at 0.1x?\n";
        return;
    }

    clock.sleep_for(kPassWait);
    const Sweep third = sweep(clock, client, hits);
    // Interval between the midpoints of the pass 2 and pass 3 reads: starts 5.3 s apart, a pass 2
    // read of 0.4 s and a pass 3 read of 0.2 s give 5.3 + (0.2 − 0.4)/2 = 5.2 s.
    const double interval = seconds_between(second.start, third.start) + (third.seconds - second.seconds) / 2;
    std::vector<ClockHit> survivors;
    std::vector<double> per_sec;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const std::optional<ClockRecord>& record = third.records[i];
        // Same test as still_growing, against the records that pass 2 kept.
        if (!record || record->ticks <= hits[i].record.ticks || record->rate != hits[i].record.rate) continue;
        survivors.push_back({hits[i].address, *record});
        // Readings 754.0 then 759.0 over 5.0 s give 1.0, as a second-counting clock would at
        // normal speed; a millisecond clock gives about 1000.
        per_sec.push_back((record->reading() - hits[i].record.reading()) / interval);
    }
    // Pass 3 prints the measured interval, whereas pass 2 printed the nominal wait.
    fmt::format_to(out, "pass 3: {} grew again over {} ms\n", survivors.size(), fixed_number_text(interval * 1000, 0));
    if (survivors.empty()) {
        report += "every candidate was a one-off write, not a counter\n";
        return;
    }

    std::vector<ClockRow> rows = collect_clock_rows(survivors, per_sec);
    sort_clock_rows(rows);
    report_rows(report, rows);
    write_candidates(context, rows, report);
    report += "The match clock is the one whose rate follows the game's speed.\n";
    report += "Check its reading against the clock on screen before believing it.\n";
}

// "hold": the file's candidates; addresses: those; otherwise none (the search).
std::optional<std::vector<CandidateEntry>> chosen_candidates(const ProbeContext& context,
                                                             const std::vector<std::string>& args) {
    // hold with an unreadable file, or one that is not valid UTF-8, gives an empty list, which
    // cli_clockshape answers with its no-candidates message.
    if (!args.empty() && args.front() == "hold") {
        Result<std::string> file = read_file_bytes(context.folder / kClockCandidatesFile, kMaxFileBytes);
        const bool usable = file && is_valid_utf8(*file);
        return parse_candidates_text(usable ? *file : std::string());
    }
    // No arguments, or a first argument that is not an address, gives none and so runs the search.
    std::vector<CandidateEntry> given = candidates_from_args(args);
    if (given.empty()) return std::nullopt;
    return given;
}

}  // namespace

// Rows labelled - come after all others, whatever their closeness: a tick row at 1.5 per second
// (key 500) precedes a - row at exactly 1.0 (key 0). Equal keys fall back to address, so the order
// is fixed.
void sort_clock_rows(std::vector<ClockRow>& rows) {
    std::sort(rows.begin(), rows.end(), [](const ClockRow& a, const ClockRow& b) {
        const bool a_last = a.label == "-", b_last = b.label == "-";
        if (a_last != b_last) return b_last;
        const std::int64_t ka = closeness_key(a.per_sec), kb = closeness_key(b.per_sec);
        if (ka != kb) return ka < kb;
        return a.address < b.address;
    });
}

std::string cli_clockshape(const ProbeContext& context, const std::vector<std::string>& args) {
    // Candidates are chosen once, before any client is found, and an empty list stops the run with
    // no client touched.
    std::optional<std::vector<CandidateEntry>> candidates = chosen_candidates(context, args);
    if (candidates && candidates->empty()) {
        return fmt::format("no candidates in {} \u2014 run --clockshape first\n", kClockCandidatesFile);
    }
    Result<std::vector<GameClient>> clients = every_game_client(context);
    if (!clients) return clients.error() + "\n";
    std::string report;
    for (const GameClient& client : *clients) {
        report += client_header_line(client);
        if (candidates) {
            // Each client is handed a copy of the list, since compare_clock_candidates takes its
            // entries by value and sorts them.
            report += compare_clock_candidates(*context.clock, client, *candidates);
        } else {
            search_client(context, client, report);
        }
    }
    return report;
}

}  // namespace tarvo
