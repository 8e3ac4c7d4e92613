// --findstr's search over a large block of the fake game's private memory, on
// one thread, beside one-thread bare process_vm_readv of the same block in
// 1 MiB windows, in the same run ("GB" is a rate: GB/s). The search runs over
// every region of the fake (its block and its few MiB of program memory) for
// a 16-byte text that occurs nowhere. The block holds random words with runs
// of zeros, and the text's first byte is common in it.
// TARVO_BENCH_QUICK=1 scans 256 MiB instead of 1 GiB.
#include <cstdio>
#include <iostream>
#include <map>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "mem/unitscan/text_search.h"
#include "platform/wait_clock.h"
#include "support/bench_memory.h"
#include "support/fake_game.h"

namespace {

constexpr std::size_t kWindow = std::size_t{1} << 20;
const std::string kAbsentText = "Zq#9-absent-text";  // 16 bytes

tarvo::test::BenchBlock* g_target = nullptr;

// 1 MiB of bytes: a third zeros, a tenth of the rest the text's first byte.
std::vector<std::uint8_t> memory_pattern() {
    std::mt19937 random(11);
    std::vector<std::uint8_t> window(kWindow);
    for (std::uint8_t& byte : window) {
        std::uint32_t r = random();
        byte = r % 3 == 0 ? 0 : (r % 5 == 0 ? 'Z' : static_cast<std::uint8_t>(r >> 8));
    }
    return window;
}

void report_rate(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["GB"] = benchmark::Counter(static_cast<double>(bytes) / 1e9, benchmark::Counter::kIsRate);
}

void BM_findstr(benchmark::State& state) {
    std::size_t bytes = 0;
    tarvo::ProbeContext context;
    context.clock = &tarvo::system_wait_clock();
    context.find_clients = []() -> tarvo::Result<std::vector<tarvo::GameClient>> {
        std::vector<tarvo::GameClient> clients;
        clients.push_back(tarvo::open_game_client(g_target->pid).value());
        return clients;
    };
    for (auto _ : state) {
        std::string report = tarvo::cli_findstr(context, kAbsentText);
        if (report.find(" 0 hit(s) in ") == std::string::npos) {
            state.SkipWithError(report.c_str());
            return;
        }
        bytes += g_target->size;
    }
    report_rate(state, bytes);
}

void BM_raw_process_vm_readv(benchmark::State& state) {
    std::vector<std::uint8_t> buffer(kWindow);
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (std::size_t offset = 0; offset < g_target->size; offset += kWindow) {
            if (!tarvo::test::raw_process_read(g_target->pid, g_target->base + offset, buffer)) {
                state.SkipWithError("a window did not read");
                return;
            }
            benchmark::DoNotOptimize(buffer.data());
        }
        bytes += g_target->size;
    }
    report_rate(state, bytes);
}

// The console report, then the search's rate as a share of the raw rate.
class ShareReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto rate = run.counters.find("GB");
            if (rate != run.counters.end()) rates_[run.run_name.function_name] = rate->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void print_share() const {
        auto search = rates_.find("findstr");
        auto raw = rates_.find("raw_process_vm_readv");
        if (search == rates_.end() || raw == rates_.end() || raw->second <= 0) return;
        std::printf("the search reaches %.0f %% of the one-thread raw read rate (target: 50 %%)\n",
                    100 * search->second / raw->second);
    }

private:
    std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::size_t size = tarvo::test::bench_memory_bytes();
    tarvo::test::FakeGame game;
    tarvo::test::BenchBlock target = tarvo::test::open_bench_block(game, size);
    if (!tarvo::test::fill_with_pattern(game.pid(), target.base, size, memory_pattern())) {
        std::cerr << "cannot fill the fake game's memory\n";
        return 1;
    }
    g_target = &target;
    std::cout << "searching " << (size >> 20) << " MiB of private memory on one thread\n";
    benchmark::RegisterBenchmark("findstr", BM_findstr)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("raw_process_vm_readv", BM_raw_process_vm_readv)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    ShareReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    reporter.print_share();
    benchmark::Shutdown();
    g_target = nullptr;
    return 0;
}
