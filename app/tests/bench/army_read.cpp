// The full army read of a 4v4 game (about 400 units, 12 heroes with full
// inventories) in the fake game. Every figure is real time, and the CPU
// column is the CPU time of the whole process (the scan workers included).
//  - The fake holding only the game's objects (about 6 MB): a read once the
//    layout is known, with its memory reads and liveness checks, beside the
//    same read with the process checked after every read (as without a
//    liveness pass), and the economy marker scan alone. The first read
//    (registry search and layout discovery) is measured once and printed.
//  - The same game with 1 GiB of other private memory (TARVO_BENCH_QUICK=1:
//    256 MiB), mixed like game memory, as a real client holds: a read that
//    scans all memory for the economy marker (nothing remembered), a read
//    that checks the remembered resource records instead, and one bare read
//    of the same memory on one thread. Then the average CPU per read of 40
//    reads 0.5 s apart on the reader's clock (20 s of a match at two reads a
//    second, the rescans included), from a match's first read and in the
//    20 s after, against the CPU of a read that scans all memory.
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
#include "support/bench_memory.h"
#include "support/bench_quick.h"
#include "support/four_vs_four_fake.h"
#include "support/unit_clock.h"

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

// The 4v4 fake (with `other_bytes` of further private memory) read through
// counted memory, its layout found and its APM source confirmed.
struct Setup {
    std::unique_ptr<tarvo::test::FourVsFourFake> fake;
    CountingMemory* memory = nullptr;
    tarvo::test::ManualClock clock;
    tarvo::UnitReaderState state;

    std::vector<tarvo::PlayerArmy> read_later(std::chrono::milliseconds step) {
        clock.advance(step);
        return tarvo::discover_unit_layout(state, fake->client, fake->built.lineup);
    }
    // A read with nothing remembered: it scans all memory.
    std::vector<tarvo::PlayerArmy> read_scanning(std::chrono::milliseconds step) {
        state.resources.reset();
        return read_later(step);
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
    setup->fake = tarvo::test::start_four_vs_four_fake(other_bytes);
    tarvo::test::FourVsFourFake& fake = *setup->fake;
    auto counting = std::make_unique<CountingMemory>(std::move(fake.client.handle));
    setup->memory = counting.get();
    fake.client.handle = std::move(counting);
    setup->state.clock = &setup->clock;
    setup->state.log = [](std::string_view) {};

    auto started = std::chrono::steady_clock::now();
    auto armies = tarvo::discover_unit_layout(setup->state, fake.client, fake.built.lineup);
    std::printf("%zu MiB of other memory: first read (registry search, layout discovery, armies) %.1f ms, %llu reads, "
                "%zu armies\n",
                other_bytes >> 20, ms_since(started), static_cast<unsigned long long>(setup->memory->take_reads()),
                armies.size());

    // The players act: the second read confirms the APM source, as in a running game.
    for (auto& player : fake.world.players) {
        player.actions += 150;
        player.time += 3000;
    }
    tarvo::test::BuiltWorld later = tarvo::test::build_unit_world(fake.world, fake.place);
    tarvo::test::write_world(fake.game, later, &fake.built);
    fake.built = std::move(later);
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

enum class Records { remembered, dropped };

void full_army_read(benchmark::State& state, Setup& setup, bool checked_per_read, Records records = Records::remembered) {
    setup.memory->hide_handle(checked_per_read);
    std::uint64_t reads = 0;
    std::uint64_t bytes = 0;
    std::size_t units = 0;
    setup.memory->take_reads();
    setup.memory->take_bytes();
    const std::uint64_t checks_before = liveness_checks();
    for (auto _ : state) {
        // Past the army cache: every call is a full read. The records stay
        // fresh: these are the reads between two rescans.
        if (setup.state.resources) setup.state.resources->scanned_at = setup.clock.now();
        auto armies = records == Records::dropped ? setup.read_scanning(1s) : setup.read_later(1s);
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

// The economy marker scan of a full read that finds no remembered records,
// alone: with the normal workers, and as the reader runs it (in the
// background: memory this small on the calling thread).
void economy_scan(benchmark::State& state, tarvo::ScanPriority priority) {
    g_small->memory->take_reads();
    g_small->memory->take_bytes();
    std::size_t hits = 0;
    for (auto _ : state) {
        auto found = tarvo::scan_marker(g_small->fake->client, tarvo::kEconomyMarker, 8, priority);
        hits = found.size();
        benchmark::DoNotOptimize(found);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["read_calls"] = static_cast<double>(g_small->memory->take_reads()) / iterations;
    state.counters["bytes"] = static_cast<double>(g_small->memory->take_bytes()) / iterations;
    state.counters["hits"] = static_cast<double>(hits);
}

void BM_economy_scan(benchmark::State& state) { economy_scan(state, tarvo::ScanPriority::normal); }
void BM_economy_scan_background(benchmark::State& state) { economy_scan(state, tarvo::ScanPriority::background); }

// Full reads over the large fake: scanning all its memory, and checking the remembered records.
void BM_full_army_read_scanning_all_memory(benchmark::State& state) {
    full_army_read(state, *g_large, false, Records::dropped);
}
void BM_full_army_read_remembered_records(benchmark::State& state) { full_army_read(state, *g_large, false); }

// One thread reading the other memory once in 1 MiB windows, as bare
// process_vm_readv calls: what reading that memory costs at least.
void BM_raw_read_of_the_other_memory(benchmark::State& state) {
    std::vector<std::uint8_t> buffer(kWindow);
    for (auto _ : state) {
        for (std::size_t offset = 0; offset < g_large->fake->other_bytes; offset += kWindow) {
            if (!tarvo::test::raw_process_read(g_large->fake->game.pid(), g_large->fake->other_base + offset, buffer)) {
                state.SkipWithError("a raw read failed");
                return;
            }
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["bytes"] = static_cast<double>(g_large->fake->other_bytes);
}

// The average CPU per read of the whole process over `reads` full reads,
// each `step` after the one before on the reader's clock.
double cpu_per_read(Setup& setup, int reads, std::chrono::milliseconds step, Records records) {
    const double cpu_before = process_cpu_ms();
    for (int i = 0; i < reads; ++i) {
        auto armies = records == Records::dropped ? setup.read_scanning(step) : setup.read_later(step);
        if (armies.empty()) return -1;
    }
    return (process_cpu_ms() - cpu_before) / reads;
}

// 20 s of a match at two reads a second, from its first read (nothing
// remembered yet) and in the 20 s after it, against reads that all scan.
void print_reads_over_20_s(Setup& setup, int rounds) {
    constexpr int kReads = 40;
    double load[3] = {0, 0, 0};
    ::getloadavg(load, 3);
    std::printf("\n40 reads 0.5 s apart (20 s at two reads a second), %zu MiB of other memory, load average "
                "%.2f %.2f %.2f; CPU per read of the whole process:\n",
                setup.fake->other_bytes >> 20, load[0], load[1], load[2]);
    for (int round = 1; round <= rounds; ++round) {
        const double scanning = cpu_per_read(setup, 5, 1s, Records::dropped);
        setup.state.resources.reset();
        const double first = cpu_per_read(setup, kReads, 500ms, Records::remembered);
        const double after = cpu_per_read(setup, kReads, 500ms, Records::remembered);
        std::printf("  round %d: every read scanning %.2f ms; from the match's first read %.2f ms (%.1f %%); "
                    "the 20 s after %.2f ms (%.1f %%)\n",
                    round, scanning, first, 100 * first / scanning, after, 100 * after / scanning);
    }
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
             benchmark::RegisterBenchmark("economy_scan/4v4/background", BM_economy_scan_background),
             benchmark::RegisterBenchmark("full_army_read/4v4_beside_other_memory/scanning_all_memory",
                                          BM_full_army_read_scanning_all_memory),
             benchmark::RegisterBenchmark("full_army_read/4v4_beside_other_memory/remembered_records",
                                          BM_full_army_read_remembered_records),
             benchmark::RegisterBenchmark("raw_read/other_memory/one_thread", BM_raw_read_of_the_other_memory),
         }) {
        bench->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
    }
    benchmark::RunSpecifiedBenchmarks();

    print_reads_over_20_s(*g_large, tarvo::test::bench_quick_run() ? 1 : 3);
    benchmark::Shutdown();
    g_small = nullptr;
    g_large = nullptr;
    return 0;
}
