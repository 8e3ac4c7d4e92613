// The full slot search over a game's private memory: scan_regions_parallel
// over a large block of the fake game, beside bare 8-thread process_vm_readv
// of the same memory in 1 MiB windows, in the same run ("GB" is a rate: GB/s).
// Both are timed per whole pass, from the first thread's start to the last
// one's end. The economy marker scan of a full army read (scan_marker over
// all of the fake's private memory, the block one region of it) beside the
// same raw reads, in rounds of its own.
// The block holds a mixture like game memory (zeros, small numbers, race-like
// values and choice codes, random words) and one match of four slots.
//
// Then the full search (scan and anchor resolution, rescan_for_anchor) of that
// realistic fake beside a hostile one: the same block with 65,536 more
// plausible slot records in 16,384 groups of four (one record every 16 KiB),
// placed so that the resolution meets them before the match. The target: the
// hostile search within 2x of the realistic one.
// TARVO_BENCH_QUICK=1 scans 256 MiB instead of 1 GiB (and a quarter of the
// hostile records).
#include <sys/uio.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "mem/mod/game_client.h"
#include "mem/mod/slot_anchor.h"
#include "mem/mod/slot_record.h"
#include "mem/mod/slot_scan.h"
#include "mem/units/marker_scan.h"
#include "support/bench_memory.h"
#include "support/fake_game.h"
#include "support/slot_scenario.h"

namespace {

constexpr std::size_t kWindow = std::size_t{1} << 20;
constexpr int kRawThreads = 8;
constexpr int kRounds = 3;

using Target = tarvo::test::BenchBlock;

Target* g_target = nullptr;

// A fake to search and the slots of its match.
struct SearchCase {
    Target* target = nullptr;
    std::vector<std::uint64_t> lineup;
};

// One hostile record every 16 KiB: 65,536 in 1 GiB.
constexpr std::size_t kHostileSpacing = std::size_t{16} << 10;
constexpr std::size_t kHostileGroup = 4;
// Before the match's shared pointer (at 0x40), so the resolution scores these groups first.
constexpr std::uint64_t kHostileSharedOffset = 0x10;


// Writes the hostile records straight into the fake's memory: each group of
// four has distinct colours and one shared pointer (at its first record),
// no names. The match's own block area is left alone.
bool write_hostile_records(pid_t pid, std::uint64_t base, std::size_t size, std::uint64_t keep_from,
                           std::uint64_t keep_to, std::size_t& written) {
    written = 0;
    for (std::size_t k = 0; (k + 1) * kHostileSpacing <= size; ++k) {
        const std::uint64_t slot = base + k * kHostileSpacing + kHostileSpacing / 2;
        if (slot + 0x400 > keep_from && slot < keep_to + 0x1000) continue;
        const auto i = static_cast<std::uint32_t>(written % kHostileGroup);
        const std::uint64_t shared = slot - (written % kHostileGroup) * kHostileSpacing;
        std::uint32_t words[14] = {};  // from slot - 32 to slot + 24
        words[0] = i;                                      // colour
        words[1] = 0;                                      // controller
        words[4] = 1;                                      // slot state
        words[5] = i % 2;                                  // team
        words[7] = tarvo::race_choice_code(1 + i);         // race choice
        words[8] = 1 + i;                                  // race
        std::memcpy(&words[8 + kHostileSharedOffset / 4], &shared, sizeof shared);
        iovec local{words, sizeof words};
        iovec remote{reinterpret_cast<void*>(slot - 32), sizeof words};
        if (::process_vm_writev(pid, &local, 1, &remote, 1, 0) != static_cast<ssize_t>(sizeof words)) return false;
        ++written;
    }
    return true;
}

void report_rate(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["GB"] = benchmark::Counter(static_cast<double>(bytes) / 1e9, benchmark::Counter::kIsRate);
}

void BM_scan_regions_parallel(benchmark::State& state) {
    std::vector<tarvo::MemoryRegion> regions = {{g_target->base, g_target->size, true}};
    std::size_t bytes = 0;
    std::size_t hits = 0;
    for (auto _ : state) {
        hits = tarvo::scan_regions_parallel(g_target->client, regions).size();
        bytes += g_target->size;
    }
    report_rate(state, bytes);
    state.counters["hits"] = static_cast<double>(hits);
}

// The economy marker scan as an army read makes it: every private region of
// the client; the rate counts every byte of them.
void BM_economy_marker_scan(benchmark::State& state) {
    std::size_t region_bytes = 0;
    for (const tarvo::MemoryRegion& region : tarvo::list_memory_regions(g_target->client, true)) region_bytes += region.size;
    std::size_t bytes = 0;
    std::size_t hits = 0;
    for (auto _ : state) {
        hits = tarvo::scan_marker(g_target->client, tarvo::kEconomyMarker, 8).size();
        bytes += region_bytes;
    }
    report_rate(state, bytes);
    state.counters["hits"] = static_cast<double>(hits);
}

// The whole search of a client, as a poll runs it when it has no anchor.
void BM_full_search(benchmark::State& state, const SearchCase* search) {
    std::size_t slots = 0;
    for (auto _ : state) {
        std::optional<tarvo::SlotAnchor> anchor = tarvo::rescan_for_anchor(search->target->client);
        if (!anchor || anchor->slot_addrs != search->lineup) {
            state.SkipWithError("the search did not find the match");
            return;
        }
        slots = anchor->slot_addrs.size();
    }
    state.counters["slots"] = static_cast<double>(slots);
}

// One pass over the block by kRawThreads threads that take the next window
// from one counter; timed from start to end like the scan, so that a late
// thread counts in both.
void BM_raw_process_vm_readv(benchmark::State& state) {
    const std::size_t windows = g_target->size / kWindow;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::atomic<bool> failed{false};
        std::atomic<std::size_t> next_window{0};
        std::vector<std::jthread> threads;
        for (int t = 0; t < kRawThreads; ++t) {
            threads.emplace_back([&] {
                std::vector<std::uint8_t> buffer(kWindow);
                for (std::size_t w = next_window++; w < windows; w = next_window++) {
                    if (!tarvo::test::raw_process_read(g_target->pid, g_target->base + w * kWindow, buffer)) failed = true;
                    benchmark::DoNotOptimize(buffer.data());
                }
            });
        }
        threads.clear();  // joins
        if (failed) {
            state.SkipWithError("a window did not read");
            return;
        }
        bytes += windows * kWindow;
    }
    report_rate(state, bytes);
}

// Registers kRounds rounds of the scan, each followed by the raw reads, and
// returns the pairs of names.
std::vector<std::pair<std::string, std::string>> register_rounds(const std::string& scan_name,
                                                                 void (*scan)(benchmark::State&),
                                                                 const std::string& raw_label) {
    std::vector<std::pair<std::string, std::string>> rounds;
    for (int round = 1; round <= kRounds; ++round) {
        std::string suffix = "/round:" + std::to_string(round);
        rounds.push_back({scan_name + suffix, "raw_process_vm_readv/" + raw_label + suffix});
        benchmark::RegisterBenchmark(rounds.back().first.c_str(), scan)->UseRealTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(rounds.back().second.c_str(), BM_raw_process_vm_readv)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    return rounds;
}

// The console report, and at the end the scan's rate as a share of the raw
// rate for each round and their median. The rounds alternate the scan and the
// raw reads, so that a change of the machine's load meets both.
class RateReporter : public benchmark::ConsoleReporter {
public:
    RateReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Of repeated runs the median counts.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            auto rate = run.counters.find("GB");
            if (rate != run.counters.end()) rates_[run.run_name.function_name] = rate->second.value;
            if (!run.error_occurred) times_ms_[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void print_search_times(const std::string& realistic, const std::string& hostile, std::size_t records) const {
        auto r = times_ms_.find(realistic);
        auto h = times_ms_.find(hostile);
        if (r == times_ms_.end() || h == times_ms_.end() || r->second <= 0) {
            std::printf("full search: no figures (a search failed)\n");
            return;
        }
        std::printf("full search: realistic %.1f ms, hostile %.1f ms (%zu more plausible records in %zu groups): "
                    "%.2fx (target: within 2x)\n",
                    r->second, h->second, records, records / kHostileGroup, h->second / r->second);
    }

    void print_shares(const char* what, const std::vector<std::pair<std::string, std::string>>& rounds) const {
        std::vector<double> shares;
        for (const auto& [scan, raw] : rounds) {
            auto s = rates_.find(scan);
            auto r = rates_.find(raw);
            if (s == rates_.end() || r == rates_.end() || r->second <= 0) continue;
            shares.push_back(s->second / r->second);
            std::printf("%s: scan %.1f GB/s, raw read %.1f GB/s, share %.0f %%\n", scan.c_str(), s->second, r->second,
                        100 * shares.back());
        }
        if (shares.empty()) return;
        std::sort(shares.begin(), shares.end());
        std::printf("the %s reaches %.0f %% of the raw read rate (median of %zu rounds; target: 50 %%)\n", what,
                    100 * shares[shares.size() / 2], shares.size());
    }

private:
    std::map<std::string, double> rates_;
    std::map<std::string, double> times_ms_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::size_t size = tarvo::test::bench_memory_bytes();

    tarvo::test::FakeGame game;
    Target target = tarvo::test::open_bench_block(game, size);
    std::vector<std::uint32_t> pattern = tarvo::test::game_like_words(kWindow);
    std::span<const std::uint8_t> pattern_bytes(reinterpret_cast<const std::uint8_t*>(pattern.data()), kWindow);
    if (!tarvo::test::fill_with_pattern(game.pid(), target.base, size, pattern_bytes)) {
        std::cerr << "cannot fill the fake game's memory\n";
        return 1;
    }
    using tarvo::test::player_fields;
    const std::vector<tarvo::test::ScenarioSlot> lineup = {{player_fields(0, 0, 1), "Alice#1234"},
                                                           {player_fields(1, 0, 2), "Bob#3456"},
                                                           {player_fields(2, 1, 3), "Carol#2345"},
                                                           {player_fields(3, 1, 4), "Dave#4567"}};
    const std::uint64_t lineup_offset = size / 2;
    tarvo::test::SlotGroup match = tarvo::test::build_slot_group(target.base + lineup_offset, lineup);
    match.patch.apply(game);
    g_target = &target;
    const SearchCase realistic{&target, match.slot_addrs};

    // The hostile fake: the same memory, the match at the same offset, and the records.
    tarvo::test::FakeGame hostile_game;
    Target hostile = tarvo::test::open_bench_block(hostile_game, size);
    std::size_t hostile_records = 0;
    const std::uint64_t lineup_end = lineup_offset + tarvo::test::slot_group_bytes(lineup.size());
    if (!tarvo::test::fill_with_pattern(hostile_game.pid(), hostile.base, size, pattern_bytes) ||
        !write_hostile_records(static_cast<pid_t>(hostile_game.pid()), hostile.base, size,
                               hostile.base + lineup_offset, hostile.base + lineup_end, hostile_records)) {
        std::cerr << "cannot fill the hostile fake game's memory\n";
        return 1;
    }
    tarvo::test::SlotGroup hostile_match = tarvo::test::build_slot_group(hostile.base + lineup_offset, lineup);
    hostile_match.patch.apply(hostile_game);
    const SearchCase hostile_search{&hostile, hostile_match.slot_addrs};
    std::cout << "scanning " << (size >> 20) << " MiB of private memory with " << tarvo::scan_worker_count()
              << " scan workers; raw reads with " << kRawThreads << " threads\n";

    std::vector<std::pair<std::string, std::string>> rounds =
        register_rounds("scan_regions_parallel", BM_scan_regions_parallel, "1MiB");
    std::vector<std::pair<std::string, std::string>> marker_rounds =
        register_rounds("economy_marker_scan", BM_economy_marker_scan, "marker");
    benchmark::RegisterBenchmark("full_search/realistic", BM_full_search, &realistic)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("full_search/hostile", BM_full_search, &hostile_search)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    double load[3] = {0, 0, 0};
    if (::getloadavg(load, 3) == 3) std::printf("load average %.1f %.1f %.1f\n", load[0], load[1], load[2]);
    reporter.print_shares("slot scan", rounds);
    reporter.print_shares("economy marker scan", marker_rounds);
    reporter.print_search_times("full_search/realistic", "full_search/hostile", hostile_records);
    benchmark::Shutdown();
    g_target = nullptr;
    return 0;
}
