/*
 * Implements the --clockfind report. For each game client it scans private memory for f32 values
 * between 5 s and 10 h, then keeps the words that track_clock_words finds keeping time.
 * group_timekeepers groups the surviving words by reading, and timekeeper_groups_text names the
 * highest reading held by at least two copies as the match clock, with a warning when another
 * agreeing group trails it closely.
 */
#include "mem/unitscan/clock_find.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <iterator>

#include <fmt/format.h>

#include "common/number_text.h"
#include "mem/unitscan/probe_texts.h"

namespace tarvo {

namespace {

constexpr double kLowest = 5.0;
constexpr double kHighest = 36000.0;
constexpr double kGroupWidth = 3.0;
constexpr std::size_t kGroupLines = 8;
constexpr std::size_t kAgreeing = 2;
constexpr double kWarningWindow = 60.0;

// std::strong_order gives a total order over doubles, so NaN and signed zeros sort
// deterministically instead of breaking the sort.
bool lower(double a, double b) { return std::strong_order(a, b) < 0; }

}  // namespace

std::vector<std::vector<ClockWord>> group_timekeepers(std::vector<ClockWord> survivors) {
    std::stable_sort(survivors.begin(), survivors.end(),
                     [](const ClockWord& a, const ClockWord& b) { return lower(a.value, b.value); });
    std::vector<std::vector<ClockWord>> groups;
    for (const ClockWord& word : survivors) {
        // Each word is compared with the group's first word, not the previous one, so a group
        // spans at most 3 s. For example, readings 10, 12 and 13.5 give the groups {10, 12} and
        // {13.5}, since 13.5 - 10 = 3.5.
        if (!groups.empty() && std::abs(word.value - groups.back().front().value) <= kGroupWidth) {
            groups.back().push_back(word);
        } else {
            groups.push_back({word});
        }
    }
    // Groups end up ordered by their first reading, highest first, while the words within each
    // group stay in ascending order.
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        return lower(b.front().value, a.front().value);
    });
    return groups;
}

std::string timekeeper_groups_text(const std::vector<std::vector<ClockWord>>& groups) {
    std::string text;
    auto out = std::back_inserter(text);
    fmt::format_to(out, "\n{} group(s) of agreeing timekeepers:\n", groups.size());
    // At most 8 group lines are printed, though the heading counts every group.
    for (std::size_t i = 0; i < groups.size() && i < kGroupLines; ++i) {
        fmt::format_to(out, "  {:>3} copies reading {}   first at 0x{:012x}\n", groups[i].size(),
                       hms_text(groups[i].front().value), groups[i].front().address);
    }
    auto agreeing = [](const std::vector<ClockWord>& group) { return group.size() >= kAgreeing; };
    // Single copies never count as the clock; the first agreeing group in highest-first order
    // wins.
    auto clock = std::find_if(groups.begin(), groups.end(), agreeing);
    if (clock == groups.end()) {
        fmt::format_to(out, "\nno reading is held by {} positions at once \u2014 nothing to trust here\n", kAgreeing);
        return text;
    }
    const ClockWord& first = clock->front();
    fmt::format_to(out, "\nmatch clock: {} on {} agreeing copies, first at 0x{:012x}\n", hms_text(first.value),
                   clock->size(), first.address);
    auto behind = std::find_if(std::next(clock), groups.end(), [&](const std::vector<ClockWord>& group) {
        return agreeing(group) && group.front().value < first.value;
    });
    // The warning appears only for an agreeing group within 60 s below the clock. For example, a
    // clock at 764 s and a group at 720 s are 44 s apart and trigger it, while one at 700 s does
    // not.
    if (behind != groups.end() && first.value - behind->front().value <= kWarningWindow) {
        fmt::format_to(out,
                       "WARNING: another group reads {} \u2014 {}s behind. Age alone does not\n"
                       "separate these; watch a match from its start to tell them apart.\n",
                       hms_text(behind->front().value), fixed_number_text(first.value - behind->front().value, 0));
    }
    return text;
}

std::string cli_clockfind(const ProbeContext& context) {
    Result<std::vector<GameClient>> clients = every_game_client(context);
    if (!clients) return clients.error() + "\n";
    WaitClock& clock = *context.clock;
    std::string report;
    for (const GameClient& client : *clients) {
        report += client_header_line(client);
        const MonotonicTime start = clock.now();
        ClockWordScan scan = scan_clock_words(client, kLowest, kHighest, {ValueKind::f32}, context.clock_word_cap);
        const auto seconds = static_cast<float>(seconds_between(start, clock.now()));
        fmt::format_to(std::back_inserter(report), "pass 1: {} f32 seconds in {}..{} ({}s)\n", scan.words.size(),
                       hms_text(kLowest), hms_text(kHighest), fixed_number_text(seconds, 1));
        report += stopped_at_cap_line(scan, context.clock_word_cap);
        std::vector<ClockWord> survivors = track_clock_words(clock, client, std::move(scan.words), report);
        // A client whose words all stop keeping time gets no group section, only its header and
        // pass lines.
        if (survivors.empty()) continue;
        report += timekeeper_groups_text(group_timekeepers(std::move(survivors)));
    }
    return report;
}

}  // namespace tarvo
