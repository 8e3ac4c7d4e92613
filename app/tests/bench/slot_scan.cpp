// The full slot search over a game's private memory: scan_regions_parallel
// over a large block of the fake game, beside bare 8-thread process_vm_readv
// of the same memory in 1 MiB windows, in the same run ("GB" is a rate: GB/s).
// Both are timed per whole pass, from the first thread's start to the last
// one's end.
// The block holds a mixture like game memory (zeros, small numbers, race-like
// values and choice codes, random words) and one match of four slots.
// TARVO_BENCH_QUICK=1 scans 256 MiB instead of 1 GiB.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "mem/mod/game_client.h"
#include "mem/mod/slot_scan.h"
#include "support/bench_memory.h"
#include "support/fake_game.h"
#include "support/slot_scenario.h"

namespace {

constexpr std::size_t kWindow = std::size_t{1} << 20;
constexpr int kRawThreads = 8;
constexpr int kRounds = 3;

using Target = tarvo::test::BenchBlock;

Target* g_target = nullptr;

// 1 MiB of words: 40 % zero, 6 % race values 1 to 4, 4 % race choice codes,
// 20 % small numbers, 30 % random words.
std::vector<std::uint32_t> memory_pattern() {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> percent(0, 99);
    const std::uint32_t codes[] = {0x41, 0x42, 0x44, 0x48, 0x60};
    std::vector<std::uint32_t> words(kWindow / 4);
    for (std::uint32_t& word : words) {
        int p = percent(random);
        if (p < 40) word = 0;
        else if (p < 46) word = 1 + random() % 4;
        else if (p < 50) word = codes[random() % 5];
        else if (p < 70) word = random() % 256;
        else word = static_cast<std::uint32_t>(random());
    }
    return words;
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

// The console report, and at the end the scan's rate as a share of the raw
// rate for each round and their median. The rounds alternate the scan and the
// raw reads, so that a change of the machine's load meets both.
class RateReporter : public benchmark::ConsoleReporter {
public:
    RateReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto rate = run.counters.find("GB");
            if (rate != run.counters.end()) rates_[run.run_name.function_name] = rate->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void print_shares(const std::vector<std::pair<std::string, std::string>>& rounds) const {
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
        std::printf("the scan reaches %.0f %% of the raw read rate (median of %zu rounds; target: 50 %%)\n",
                    100 * shares[shares.size() / 2], shares.size());
    }

private:
    std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::size_t size = tarvo::test::bench_memory_bytes();

    tarvo::test::FakeGame game;
    Target target = tarvo::test::open_bench_block(game, size);
    std::vector<std::uint32_t> pattern = memory_pattern();
    std::span<const std::uint8_t> pattern_bytes(reinterpret_cast<const std::uint8_t*>(pattern.data()), kWindow);
    if (!tarvo::test::fill_with_pattern(game.pid(), target.base, size, pattern_bytes)) {
        std::cerr << "cannot fill the fake game's memory\n";
        return 1;
    }
    using tarvo::test::player_fields;
    tarvo::test::build_slot_group(target.base + size / 2,
                                  {{player_fields(0, 0, 1), "Alice#1234"},
                                   {player_fields(1, 0, 2), "Bob#3456"},
                                   {player_fields(2, 1, 3), "Carol#2345"},
                                   {player_fields(3, 1, 4), "Dave#4567"}})
        .patch.apply(game);
    g_target = &target;
    std::cout << "scanning " << (size >> 20) << " MiB of private memory with " << tarvo::scan_worker_count()
              << " scan workers; raw reads with " << kRawThreads << " threads\n";

    std::vector<std::pair<std::string, std::string>> rounds;
    for (int round = 1; round <= kRounds; ++round) {
        std::string suffix = "/round:" + std::to_string(round);
        rounds.push_back({"scan_regions_parallel" + suffix, "raw_process_vm_readv/1MiB" + suffix});
        benchmark::RegisterBenchmark(rounds.back().first.c_str(), BM_scan_regions_parallel)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(rounds.back().second.c_str(), BM_raw_process_vm_readv)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    reporter.print_shares(rounds);
    benchmark::Shutdown();
    g_target = nullptr;
    return 0;
}
