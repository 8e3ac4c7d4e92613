// One full army read of a 4v4 game (about 400 units, 12 heroes with full
// inventories) in the fake game: the time of a read once the layout is known,
// and the number of memory reads and liveness checks it makes, beside the same
// read with the process checked after every read (as without a liveness pass).
// The first read (registry search and layout discovery) is measured once and
// printed before the benchmark.
#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>

#include <benchmark/benchmark.h>

#include "mem/mod/game_client.h"
#include "mem/units/marker_scan.h"
#include "mem/units/unit_layout.h"
#include "support/army_scenarios.h"
#include "support/fake_game.h"
#include "support/unit_clock.h"
#include "support/unit_world.h"

namespace {

using namespace std::chrono_literals;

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

struct Setup {
    tarvo::GameClient client;
    CountingMemory* memory = nullptr;
    tarvo::test::ManualClock clock;
    tarvo::UnitReaderState state;
    std::vector<tarvo::MemPlayer> lineup;
};

Setup* g_setup = nullptr;

std::uint64_t liveness_checks() { return tarvo::platform::ProcessHandle::liveness_checks_made(); }

void full_army_read(benchmark::State& state, bool checked_per_read) {
    g_setup->memory->hide_handle(checked_per_read);
    std::uint64_t reads = 0;
    std::uint64_t bytes = 0;
    std::size_t units = 0;
    g_setup->memory->take_reads();
    g_setup->memory->take_bytes();
    const std::uint64_t checks_before = liveness_checks();
    for (auto _ : state) {
        g_setup->clock.advance(1s);  // past the army cache: every call is a full read
        auto armies = tarvo::discover_unit_layout(g_setup->state, g_setup->client, g_setup->lineup);
        benchmark::DoNotOptimize(armies);
        if (armies.empty()) {
            state.SkipWithError("nothing was read");
            return;
        }
        units = 0;
        for (const auto& army : armies) {
            units += army.workers + army.heroes.size();
            for (const auto& count : army.units) units += count.count;
        }
        reads += g_setup->memory->take_reads();
        bytes += g_setup->memory->take_bytes();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["read_calls"] = static_cast<double>(reads) / iterations;
    state.counters["bytes"] = static_cast<double>(bytes) / iterations;
    state.counters["checks"] = static_cast<double>(liveness_checks() - checks_before) / iterations;
    state.counters["units"] = static_cast<double>(units);
    g_setup->memory->hide_handle(false);
}

void BM_full_army_read(benchmark::State& state) { full_army_read(state, false); }

// The economy marker scan that every full read makes, alone: the full read
// less this is the army read without the scan.
void BM_economy_scan(benchmark::State& state) {
    g_setup->memory->take_reads();
    g_setup->memory->take_bytes();
    std::size_t hits = 0;
    for (auto _ : state) {
        auto found = tarvo::scan_marker(g_setup->client, tarvo::kEconomyMarker, 8);
        hits = found.size();
        benchmark::DoNotOptimize(found);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["read_calls"] = static_cast<double>(g_setup->memory->take_reads()) / iterations;
    state.counters["bytes"] = static_cast<double>(g_setup->memory->take_bytes()) / iterations;
    state.counters["hits"] = static_cast<double>(hits);
}
void BM_full_army_read_checked_per_read(benchmark::State& state) { full_army_read(state, true); }

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tarvo::test::FakeGame game;
    tarvo::test::UnitWorld world = tarvo::test::four_vs_four_world();
    tarvo::test::WorldPlace place = tarvo::test::fake_game_place(game);
    tarvo::test::BuiltWorld built = tarvo::test::build_unit_world(world, place);
    tarvo::test::write_world(game, built);

    auto opened = tarvo::open_game_client(game.pid());
    if (!opened) {
        std::cerr << "cannot open the fake game: " << opened.error() << "\n";
        return 1;
    }
    Setup setup;
    setup.client = std::move(opened).value();
    auto counting = std::make_unique<CountingMemory>(std::move(setup.client.handle));
    setup.memory = counting.get();
    setup.client.handle = std::move(counting);
    setup.state.clock = &setup.clock;
    setup.state.log = [](std::string_view) {};
    setup.lineup = built.lineup;

    auto started = std::chrono::steady_clock::now();
    auto armies = tarvo::discover_unit_layout(setup.state, setup.client, setup.lineup);
    auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::cout << "first read (registry search, layout discovery, armies): " << took << " ms, "
              << setup.memory->take_reads() << " reads, " << armies.size() << " armies\n";

    // The players act: the second read confirms the APM source, as in a running game.
    for (auto& player : world.players) {
        player.actions += 150;
        player.time += 3000;
    }
    tarvo::test::BuiltWorld later = tarvo::test::build_unit_world(world, place);
    tarvo::test::write_world(game, later, &built);
    setup.clock.advance(1s);
    started = std::chrono::steady_clock::now();
    tarvo::discover_unit_layout(setup.state, setup.client, setup.lineup);
    took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::cout << "second read (APM source confirmed): " << took << " ms, " << setup.memory->take_reads()
              << " reads; apm source " << (setup.state.layout && setup.state.layout->apm_source ? "found" : "missing")
              << "\n";

    g_setup = &setup;
    benchmark::RegisterBenchmark("full_army_read/4v4/checked_per_read", BM_full_army_read_checked_per_read)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("full_army_read/4v4", BM_full_army_read)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("economy_scan/4v4", BM_economy_scan)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_setup = nullptr;
    return 0;
}
