// Throughput of bulk reads of a game's private memory: 1 MiB windows over a
// large block of the fake game, read by 8 threads, through read_process_bytes
// and through bare process_vm_readv, in the same run ("GB" is a rate: GB/s).
// TARVO_BENCH_QUICK=1 reads 256 MiB instead of 1 GiB.

#include <iostream>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "mem/mod/game_client.h"
#include "mem/mod/process_read.h"
#include "support/bench_memory.h"
#include "support/fake_game.h"

namespace {

constexpr std::size_t kWindow = std::size_t{1} << 20;
constexpr int kThreads = 8;

using Target = tarvo::test::BenchBlock;

Target* g_target = nullptr;

// The windows of one thread: every kThreads-th one, starting at its index.
template <class ReadWindow>
void read_share(benchmark::State& state, ReadWindow read_window) {
    const std::size_t windows = g_target->size / kWindow;
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (std::size_t w = static_cast<std::size_t>(state.thread_index()); w < windows; w += kThreads) {
            if (!read_window(g_target->base + w * kWindow)) {
                state.SkipWithError("a window did not read");
                return;
            }
            bytes += kWindow;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["GB"] = benchmark::Counter(static_cast<double>(bytes) / 1e9, benchmark::Counter::kIsRate);
}

void BM_read_process_bytes(benchmark::State& state) {
    read_share(state, [](std::uint64_t address) {
        auto bytes = tarvo::read_process_bytes(g_target->client, address, kWindow);
        benchmark::DoNotOptimize(bytes);
        return bytes.has_value();
    });
}

void BM_raw_process_vm_readv(benchmark::State& state) {
    std::vector<std::uint8_t> buffer(kWindow);
    read_share(state, [&](std::uint64_t address) {
        bool read = tarvo::test::raw_process_read(g_target->pid, address, buffer);
        benchmark::DoNotOptimize(buffer.data());
        return read;
    });
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::size_t size = tarvo::test::bench_memory_bytes();

    tarvo::test::FakeGame game;
    Target target = tarvo::test::open_bench_block(game, size);
    game.fill(target.base, size, 0x5A);  // real pages, not the shared zero page
    g_target = &target;
    std::cout << "reading " << (size >> 20) << " MiB of private memory in 1 MiB windows with " << kThreads
              << " threads\n";

    benchmark::RegisterBenchmark("read_process_bytes/1MiB", BM_read_process_bytes)
        ->Threads(kThreads)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("raw_process_vm_readv/1MiB", BM_raw_process_vm_readv)
        ->Threads(kThreads)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_target = nullptr;
    return 0;
}
