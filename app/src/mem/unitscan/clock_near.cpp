/*
 * Finds heap words that currently read close to the match time the user gives and that keep
 * advancing, prints them and stores them in a file; read mode prints what those stored words read
 * now. cli_clocknear picks the mode from its first argument and runs it once per game client. A
 * search runs scan_clock_words over a window around the target, then track_clock_words to drop the
 * words that do not advance, then writes the survivors with format_hex_lines. Read mode loads that
 * file through parse_hex_lines and samples each word once. The file is the only state the two
 * modes share, so read mode needs an earlier search.
 */
#include "mem/unitscan/clock_near.h"

#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "platform/file_read.h"
#include "common/number_text.h"
#include "common/text.h"
#include "mem/mod/process_read.h"
#include "mem/unitscan/probe_parsers.h"
#include "mem/unitscan/probe_texts.h"
#include "platform/file_write.h"

namespace tarvo {

namespace {

constexpr std::string_view kUsage =
    "usage: tarvo.exe --clocknear <mm:ss>   (the clock on screen, right now)\n"
    "       tarvo.exe --clocknear read     (what the ones found read now)\n";
// The window runs from 30 s before the target to 900 s after it: 12:34 (754 s) gives 724 to 1654
// s, printed as 0:12:04 to 0:27:34.
constexpr double kBefore = 30.0;
constexpr double kAfter = 900.0;
constexpr std::size_t kRows = 40;
// Largest file read mode will read: 256 MiB.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{256} << 20;

// "pid ... version ...  {label}\n".
std::string near_header(const GameClient& client, std::string_view label) {
    std::string header = client_header_line(client);
    // client_header_line ends in a newline; dropping it puts the label on the same line.
    header.pop_back();
    return fmt::format("{}  {}\n", header, label);
}

void add_row(std::string& report, const ClockWord& word, std::string_view reading) {
    fmt::format_to(std::back_inserter(report), "0x{:012x}  {}  {}\n", word.address,
                   align_right(word_kind_name(word.kind), 8), align_right(reading, 10));
}

void search_client(const ProbeContext& context, const GameClient& client, double target, std::string& report) {
    auto out = std::back_inserter(report);
    WaitClock& clock = *context.clock;
    const double lo = target - kBefore, hi = target + kAfter;
    const MonotonicTime start = clock.now();
    // Every word kind is searched, and the scan stops at the context's cap, which
    // stopped_at_cap_line reports.
    ClockWordScan scan = scan_clock_words(
        client, lo, hi, std::vector<WordKind>(kEveryWordKind.begin(), kEveryWordKind.end()), context.clock_word_cap);
    const auto seconds = static_cast<float>(seconds_between(start, clock.now()));
    fmt::format_to(out, "pass 1: {} positions read between {} and {} ({}s)\n", scan.words.size(), hms_text(lo),
                   hms_text(hi), fixed_number_text(seconds, 1));
    report += stopped_at_cap_line(scan, context.clock_word_cap);
    if (scan.words.empty()) {
        report += "nothing reads near that \u2014 is the time right, and the match live?\n";
        return;
    }
    // track_clock_words appends its own lines to the report and returns the words that kept
    // advancing; when none do, nothing is listed or written.
    std::vector<ClockWord> survivors = track_clock_words(clock, client, std::move(scan.words), report);
    if (survivors.empty()) return;

    fmt::format_to(out, "\n{:<18} {:>8}  {:>10}\n", "address", "unit", "reads");
    for (std::size_t i = 0; i < survivors.size() && i < kRows; ++i) add_row(report, survivors[i], hms_text(survivors[i].value));
    if (survivors.size() > kRows) fmt::format_to(out, "... and {} more\n", survivors.size() - kRows);

    std::string file;
    // Every survivor goes to the file, not only the 40 printed. Each client's search writes the
    // same path, so with several clients the last search's words are the ones kept.
    for (const std::string& line : format_hex_lines(survivors)) file += line;
    Status written = write_whole_file(context.folder / kClockNearFile,
                                      std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
    if (written) {
        fmt::format_to(out,
                       "\naddresses written to {} \u2014 `--clocknear read` prints them again,\n"
                       "which is how to hold one against the clock on screen at the same moment\n",
                       kClockNearFile);
    } else {
        fmt::format_to(out, "\ncould not write {}: {}\n", kClockNearFile, written.error());
    }
}

void read_again(const ProbeContext& context, const GameClient& client, std::string& report) {
    // A missing or unreadable file is parsed as empty text, so it ends in the same message as a
    // file with no usable lines.
    Result<std::string> file = read_file_bytes(context.folder / kClockNearFile, kMaxFileBytes);
    std::vector<ClockWord> words = parse_hex_lines(file ? *file : std::string());
    if (words.empty()) {
        fmt::format_to(std::back_inserter(report), "no addresses in {} \u2014 run --clocknear <mm:ss> first\n",
                       kClockNearFile);
        return;
    }
    // One sample per word, in the same order; a word that did not read is listed as unreadable
    // rather than dropped.
    std::vector<ClockWordSample> samples = sample_clock_words(memory_of(client), words);
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (samples[i].present) {
            add_row(report, words[i], hms_text(samples[i].value));
        } else {
            fmt::format_to(std::back_inserter(report), "0x{:012x}  {}  unreadable\n", words[i].address,
                           align_right(word_kind_name(words[i].kind), 8));
        }
    }
}

}  // namespace

// Worked: "12:34" gives 12 × 60 + 34 = 754; "1:02:03" gives (1 × 60 + 2) × 60 + 3 = 3723; "0:00"
// gives 0 and is rejected.
std::optional<double> parse_clock_target(std::string_view text) {
    double target = 0;
    while (true) {
        const std::size_t colon = text.find(':');
        std::optional<double> piece = parse_float(trim_white_space(text.substr(0, colon)));
        if (!piece) return std::nullopt;
        target = target * 60 + *piece;
        if (colon == std::string_view::npos) break;
        text.remove_prefix(colon + 1);
    }
    if (!std::isfinite(target) || !(target > 0)) return std::nullopt;
    return target;
}

std::vector<std::string> format_hex_lines(const std::vector<ClockWord>& words) {
    std::vector<std::string> lines;
    lines.reserve(words.size());
    for (const ClockWord& word : words) {
        // The kind is printed as its number so that parse_hex_lines can turn it back into a
        // WordKind.
        lines.push_back(fmt::format("{:x} {}\n", word.address, static_cast<unsigned>(word.kind)));
    }
    return lines;
}

std::vector<ClockWord> parse_hex_lines(std::string_view text) {
    std::vector<ClockWord> words;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Lines that parse_near_line rejects are skipped; the value stays 0 until the words are
        // sampled.
        if (std::optional<NearLine> line = parse_near_line(text.substr(0, end))) {
            words.push_back({line->address, static_cast<WordKind>(line->kind), 0});
        }
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return words;
}

std::string cli_clocknear(const ProbeContext& context, const std::vector<std::string>& args) {
    if (args.empty()) return std::string(kUsage);
    // Only the first argument is looked at. Anything that is neither "read" nor a time returns the
    // usage text before any client is looked for.
    const bool read_mode = args.front() == "read";
    std::optional<double> target;
    if (!read_mode) {
        target = parse_clock_target(args.front());
        if (!target) return std::string(kUsage);
    }
    Result<std::vector<GameClient>> clients = every_game_client(context);
    if (!clients) return clients.error() + "\n";
    std::string report;
    for (const GameClient& client : *clients) {
        if (read_mode) {
            report += near_header(client, "reading again");
            read_again(context, client, report);
        } else {
            report += near_header(client, "looking for " + hms_text(*target));
            search_client(context, client, *target, report);
        }
    }
    return report;
}

}  // namespace tarvo
