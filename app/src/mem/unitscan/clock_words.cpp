#include "mem/unitscan/clock_words.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <numeric>

#include <fmt/format.h>

#include "common/number_text.h"
#include "mem/mod/memory_region.h"
#include "mem/mod/process_read.h"
#include "mem/unitscan/span_reads.h"

namespace tarvo {

namespace {

constexpr std::size_t kWordReadBytes = 8;  // for every kind, as the scan tests it
constexpr std::chrono::milliseconds kTrackWait{5000};
constexpr double kTolerance = 0.1;

bool address_then_kind(const ClockWord& a, const ClockWord& b) {
    if (a.address != b.address) return a.address < b.address;
    return a.kind < b.kind;
}

}  // namespace

std::string_view word_kind_name(WordKind kind) {
    switch (kind) {
        case ValueKind::u32_thousandths: return "u32 ms";
        case ValueKind::u32: return "u32 s";
        case ValueKind::f32: return "f32 s";
        case ValueKind::f32_thousandths: return "f32 ms";
        case ValueKind::f64: return "f64 s";
    }
    return "?";
}

std::vector<ClockWord> scan_clock_words(const GameClient& client, double lo, double hi,
                                        const std::vector<WordKind>& kinds) {
    const std::vector<MemoryRegion> regions = list_memory_regions(client, true);
    std::vector<ClockWord> words = typed_value_scan_worker(client, regions, {kinds, lo, hi});
    std::sort(words.begin(), words.end(), address_then_kind);
    auto same = [](const ClockWord& a, const ClockWord& b) { return a.address == b.address && a.kind == b.kind; };
    words.erase(std::unique(words.begin(), words.end(), same), words.end());
    return words;
}

std::vector<ClockWordSample> sample_clock_words(const ProcessMemory& memory, const std::vector<ClockWord>& words) {
    // A file edited by hand may list the words in any order: read them by
    // address, answer in the given order.
    std::vector<std::size_t> order(words.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return words[a].address < words[b].address; });
    std::vector<std::uint64_t> addresses;
    addresses.reserve(words.size());
    for (std::size_t index : order) addresses.push_back(words[index].address);

    std::vector<ClockWordSample> samples(words.size());
    read_in_spans(memory, addresses, kWordReadBytes, [&](std::size_t i, std::span<const std::uint8_t> bytes) {
        if (bytes.empty()) return;
        const std::size_t word = order[i];
        const double value = value_of_kind(words[word].kind, bytes.data());
        if (std::isfinite(value)) samples[word] = {true, value};
    });
    return samples;
}

double seconds_between(MonotonicTime from, MonotonicTime to) {
    return std::chrono::duration<double>(to - from).count();
}

std::vector<ClockWord> track_clock_words(WaitClock& clock, const GameClient& client, const std::vector<ClockWord>& words,
                                         std::string& report) {
    const ProcessMemory& memory = memory_of(client);
    // The starting values come from one sweep now, not from the scan: the scan
    // reads its words at moments spread over seconds.
    MonotonicTime sweep_start = clock.now();
    std::vector<ClockWordSample> samples = sample_clock_words(memory, words);
    double sweep_seconds = seconds_between(sweep_start, clock.now());
    std::vector<ClockWord> kept;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (!samples[i].present) continue;
        kept.push_back(words[i]);
        kept.back().value = samples[i].value;
    }

    for (int pass = 2; pass <= 3; ++pass) {
        clock.sleep_for(kTrackWait);
        const MonotonicTime start = clock.now();
        samples = sample_clock_words(memory, kept);
        const double seconds = seconds_between(start, clock.now());
        // From the middle of the last sweep to the middle of this one.
        const double expected = seconds_between(sweep_start, start) + (seconds - sweep_seconds) / 2;
        std::vector<ClockWord> survivors;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (!samples[i].present) continue;
            if (std::abs(samples[i].value - kept[i].value - expected) > kTolerance * expected) continue;
            survivors.push_back(kept[i]);
            survivors.back().value = samples[i].value;
        }
        fmt::format_to(std::back_inserter(report), "pass {}: {} kept time over {} ms\n", pass, survivors.size(),
                       fixed_number_text(expected * 1000, 0));
        if (survivors.empty()) {
            report += "nothing advanced one second per second \u2014 is the game at 1x?\n";
            return {};
        }
        kept = std::move(survivors);
        sweep_start = start;
        sweep_seconds = seconds;
    }
    return kept;
}

}  // namespace tarvo
