// The full army read of a 4v4 game (about 400 units, 12 heroes with full
// inventories) in the fake game. Every figure is real time, and the CPU
// column is the CPU time of the whole process (the scan workers included).
//  - The fake holding only the game's objects (about 6 MB): a read once the
//    layout is known, with its memory reads and liveness checks, beside the
//    same read with the process checked after every read (as without a
//    liveness pass), and the economy marker scan alone. The first read
//    (registry search and layout discovery) is measured once and printed.
//  - The same game with 1 GiB of other private memory (TARVO_BENCH_QUICK=1:
//    256 MiB, mixed like game memory), as a real client holds: a read that scans all memory for the
//    economy marker, beside one bare read of the same memory on one thread.
//    Then 40 reads 0.5 s apart on the reader's clock (20 s of a match at two
//    reads a second), printing the average CPU per read.
#include <sys/uio.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "mem/mod/game_client.h"
#include "mem/units/marker_scan.h"
#include "mem/units/unit_layout.h"
#include "support/army_scenarios.h"
#include "support/bench_memory.h"
#include "support/fake_game.h"
#include "support/unit_clock.h"
#include "support/unit_world.h"

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kWindow = std::size_t{1} << 20;

// Counts the reads that pass through to the process. Hiding the process
// handle leaves every read checking the process itself.
class CountingMemory final : public tarvo::ProcessMemory {
public:
    explicit CountingMemory(std::unique_ptr<tarvo::ProcessMemory> inner) : inner_(std::move(inner)) {}

    tarvo::ReadOutcome read(std::uint64_t address, std::span<std::uint8_t> out) const override {
        reads_.fetch_add(1, std::memory_order_relaxed);
        bytes_.fetch_add(out.size(), std::memory_order_relaxed);
        return inner_->read(address, out);
    }
    tarvo::ReadOutcome read_in_order(std::span<const tarvo::ReadRequest> requests) const override {
        reads_.fetch_add(1, std::memory_order_relaxed);
        for (const auto& request : requests) bytes_.fetch_add(request.size, std::memory_order_relaxed);
        return inner_->read_in_order(requests);
    }
    std::vector<tarvo::platform::RegionInfo> regions() const override { return inner_->regions(); }
    bool still_running() const override { return inner_->still_running(); }
    std::uint64_t module_base() const override { return inner_->module_base(); }
    std::uint32_t module_size() const override { return inner_->module_size(); }
    const tarvo::platform::ProcessHandle* process_handle() const override {
        return hide_handle_ ? nullptr : inner_->process_handle();
    }

    // Read calls (a batch is one call) and the bytes they asked for.
    std::uint64_t take_reads() const { return reads_.exchange(0); }
    std::uint64_t take_bytes() const { return bytes_.exchange(0); }
    void hide_handle(bool hide) { hide_handle_ = hide; }

private:
    std::unique_ptr<tarvo::ProcessMemory> inner_;
    bool hide_handle_ = false;
    mutable std::atomic<std::uint64_t> reads_{0};
    mutable std::atomic<std::uint64_t> bytes_{0};
};

// A fake game with the 4v4 world (and `other_bytes` of further private
// memory), its layout found and its APM source confirmed.
struct Setup {
    tarvo::test::FakeGame game;
    tarvo::GameClient client;
    CountingMemory* memory = nullptr;
    tarvo::test::ManualClock clock;
    tarvo::UnitReaderState state;
    std::vector<tarvo::MemPlayer> lineup;
    std::uint64_t other_base = 0;
    std::size_t other_bytes = 0;

    std::vector<tarvo::PlayerArmy> read_later(std::chrono::milliseconds step) {
        clock.advance(step);
        return tarvo::discover_unit_layout(state, client, lineup);
    }
};

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double process_cpu_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

std::unique_ptr<Setup> make_setup(std::size_t other_bytes) {
    auto setup = std::make_unique<Setup>();
    tarvo::test::UnitWorld world = tarvo::test::four_vs_four_world();
    tarvo::test::WorldPlace place = tarvo::test::fake_game_place(setup->game);
    tarvo::test::BuiltWorld built = tarvo::test::build_unit_world(world, place);
    tarvo::test::write_world(setup->game, built);
    if (other_bytes > 0) {
        setup->other_base = setup->game.allocate(other_bytes);
        setup->other_bytes = other_bytes;
        const std::vector<std::uint32_t> words = tarvo::test::game_like_words(kWindow);
        const std::span<const std::uint8_t> pattern(reinterpret_cast<const std::uint8_t*>(words.data()), kWindow);
        if (!tarvo::test::fill_with_pattern(setup->game.pid(), setup->other_base, other_bytes, pattern)) {
            throw std::runtime_error("cannot fill the fake's memory");
        }
    }

    auto opened = tarvo::open_game_client(setup->game.pid());
    if (!opened) throw std::runtime_error("cannot open the fake game: " + opened.error());
    setup->client = std::move(opened).value();
    auto counting = std::make_unique<CountingMemory>(std::move(setup->client.handle));
    setup->memory = counting.get();
    setup->client.handle = std::move(counting);
    setup->state.clock = &setup->clock;
    setup->state.log = [](std::string_view) {};
    setup->lineup = built.lineup;

    auto started = std::chrono::steady_clock::now();
    auto armies = tarvo::discover_unit_layout(setup->state, setup->client, setup->lineup);
    std::printf("%zu MiB of other memory: first read (registry search, layout discovery, armies) %.1f ms, %llu reads, "
                "%zu armies\n",
                other_bytes >> 20, ms_since(started), static_cast<unsigned long long>(setup->memory->take_reads()),
                armies.size());

    // The players act: the second read confirms the APM source, as in a running game.
    for (auto& player : world.players) {
        player.actions += 150;
        player.time += 3000;
    }
    tarvo::test::BuiltWorld later = tarvo::test::build_unit_world(world, place);
    tarvo::test::write_world(setup->game, later, &built);
    started = std::chrono::steady_clock::now();
    setup->read_later(1s);
    std::printf("%zu MiB of other memory: second read (APM source confirmed) %.1f ms, %llu reads; apm source %s\n",
                other_bytes >> 20, ms_since(started), static_cast<unsigned long long>(setup->memory->take_reads()),
                setup->state.layout && setup->state.layout->apm_source ? "found" : "missing");
    return setup;
}

Setup* g_small = nullptr;  // the game's objects only
Setup* g_large = nullptr;  // with 1 GiB of other memory

std::uint64_t liveness_checks() { return tarvo::platform::ProcessHandle::liveness_checks_made(); }

std::size_t unit_count(const std::vector<tarvo::PlayerArmy>& armies) {
    std::size_t units = 0;
    for (const auto& army : armies) {
        units += army.workers + army.heroes.size();
        for (const auto& count : army.units) units += count.count;
    }
    return units;
}

void full_army_read(benchmark::State& state, Setup& setup, bool checked_per_read) {
    setup.memory->hide_handle(checked_per_read);
    std::uint64_t reads = 0;
    std::uint64_t bytes = 0;
    std::size_t units = 0;
    setup.memory->take_reads();
    setup.memory->take_bytes();
    const std::uint64_t checks_before = liveness_checks();
    for (auto _ : state) {
        auto armies = setup.read_later(1s);  // past the army cache: every call is a full read
        benchmark::DoNotOptimize(armies);
        if (armies.empty() || !armies.front().gold) {
            state.SkipWithError("nothing was read");
            return;
        }
        units = unit_count(armies);
        reads += setup.memory->take_reads();
        bytes += setup.memory->take_bytes();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["read_calls"] = static_cast<double>(reads) / iterations;
    state.counters["bytes"] = static_cast<double>(bytes) / iterations;
    state.counters["checks"] = static_cast<double>(liveness_checks() - checks_before) / iterations;
    state.counters["units"] = static_cast<double>(units);
    setup.memory->hide_handle(false);
}

void BM_full_army_read(benchmark::State& state) { full_army_read(state, *g_small, false); }
void BM_full_army_read_checked_per_read(benchmark::State& state) { full_army_read(state, *g_small, true); }

// The economy marker scan that a full read makes, alone: the full read less
// this is the army read without the scan.
void BM_economy_scan(benchmark::State& state) {
    g_small->memory->take_reads();
    g_small->memory->take_bytes();
    std::size_t hits = 0;
    for (auto _ : state) {
        auto found = tarvo::scan_marker(g_small->client, tarvo::kEconomyMarker, 8);
        hits = found.size();
        benchmark::DoNotOptimize(found);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["read_calls"] = static_cast<double>(g_small->memory->take_reads()) / iterations;
    state.counters["bytes"] = static_cast<double>(g_small->memory->take_bytes()) / iterations;
    state.counters["hits"] = static_cast<double>(hits);
}

// A full read over the large fake that scans all its memory.
void BM_full_army_read_scanning_all_memory(benchmark::State& state) { full_army_read(state, *g_large, false); }

// One thread reading the other memory once in 1 MiB windows, as bare
// process_vm_readv calls: what reading that memory costs at least.
void BM_raw_read_of_the_other_memory(benchmark::State& state) {
    std::vector<std::uint8_t> buffer(kWindow);
    for (auto _ : state) {
        for (std::size_t offset = 0; offset < g_large->other_bytes; offset += kWindow) {
            if (!tarvo::test::raw_process_read(g_large->game.pid(), g_large->other_base + offset, buffer)) {
                state.SkipWithError("a raw read failed");
                return;
            }
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["bytes"] = static_cast<double>(g_large->other_bytes);
}

// 40 full reads 0.5 s apart on the reader's clock: 20 s of a match at two
// reads a second. The average CPU per read of the whole process.
double cpu_per_read_over_20_s(Setup& setup) {
    constexpr int kReads = 40;
    const double cpu_before = process_cpu_ms();
    for (int i = 0; i < kReads; ++i) {
        if (setup.read_later(500ms).empty()) return -1;
    }
    return (process_cpu_ms() - cpu_before) / kReads;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    auto small = make_setup(0);
    auto large = make_setup(tarvo::test::bench_memory_bytes());
    g_small = small.get();
    g_large = large.get();

    for (auto* bench : {
             benchmark::RegisterBenchmark("full_army_read/4v4/checked_per_read", BM_full_army_read_checked_per_read),
             benchmark::RegisterBenchmark("full_army_read/4v4", BM_full_army_read),
             benchmark::RegisterBenchmark("economy_scan/4v4", BM_economy_scan),
             benchmark::RegisterBenchmark("full_army_read/4v4_beside_other_memory/scanning_all_memory",
                                          BM_full_army_read_scanning_all_memory),
             benchmark::RegisterBenchmark("raw_read/other_memory/one_thread", BM_raw_read_of_the_other_memory),
         }) {
        bench->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
    }
    benchmark::RunSpecifiedBenchmarks();

    double load[3] = {0, 0, 0};
    ::getloadavg(load, 3);
    std::printf("\n20 s at two reads a second, %zu MiB of other memory, load average %.2f %.2f %.2f:\n",
                g_large->other_bytes >> 20, load[0], load[1], load[2]);
    for (int round = 1; round <= 3; ++round) {
        std::printf("  round %d: %.2f ms CPU per read\n", round, cpu_per_read_over_20_s(*g_large));
    }
    benchmark::Shutdown();
    g_small = nullptr;
    g_large = nullptr;
    return 0;
}
