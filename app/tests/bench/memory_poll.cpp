// One memory poll of a running 4v4 match in the fake game, once the slots are
// anchored: the slot and name reads, the watched value, the launcher's process
// snapshot and the cached armies; beside it the process snapshot alone. The first poll (the full search of the
// fake's private memory) is measured once and printed before the benchmark.
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "mem/mod/game_reader.h"
#include "support/fake_game.h"
#include "support/slot_scenario.h"
#include "support/unit_clock.h"

namespace {

tarvo::GameReader* g_reader = nullptr;

void BM_anchored_poll(benchmark::State& state) {
    for (auto _ : state) {
        // The clock stands still: the army reader answers from its cache and
        // the watch candidates are not re-validated.
        tarvo::GameSnapshot snapshot = tarvo::poll_game(*g_reader);
        if (snapshot.players.size() != 8) {
            state.SkipWithError("the match was not read");
            return;
        }
        benchmark::DoNotOptimize(snapshot);
    }
}

// The process snapshot that every poll takes for the launcher, alone.
void BM_process_snapshot(benchmark::State& state) {
    for (auto _ : state) {
        auto processes = tarvo::list_processes();
        benchmark::DoNotOptimize(processes);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tarvo::test::FakeGame game;
    std::vector<tarvo::test::ScenarioSlot> slots;
    for (std::uint32_t i = 0; i < 8; ++i) {
        slots.push_back({tarvo::test::player_fields(i, i % 2, 1 + i % 4), "Player" + std::to_string(i) + "#1234"});
    }
    const std::uint64_t block = game.allocate(tarvo::test::slot_group_bytes(slots.size()));
    tarvo::test::SlotGroup match = tarvo::test::build_slot_group(block, slots);
    match.patch.apply(game);
    game.allocate(std::size_t{64} << 20);  // other game memory for the search to read

    const std::uint32_t pid = game.pid();
    tarvo::test::ManualClock clock;
    tarvo::GameReader reader = tarvo::make_game_reader(
        [pid]() -> tarvo::Result<std::vector<tarvo::GameClient>> {
            auto client = tarvo::open_game_client(pid);
            if (!client) return tarvo::make_error(client.error());
            std::vector<tarvo::GameClient> clients;
            clients.push_back(std::move(client).value());
            return clients;
        },
        &clock, [](std::string_view) {});

    auto started = std::chrono::steady_clock::now();
    tarvo::GameSnapshot first = tarvo::poll_game(reader);
    auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::cout << "first poll (attach and full search): " << took << " ms, " << reader.status << "\n";
    if (first.players.size() != 8) {
        std::cerr << "the match was not found\n";
        return 1;
    }

    g_reader = &reader;
    benchmark::RegisterBenchmark("anchored_poll", BM_anchored_poll);
    benchmark::RegisterBenchmark("process_snapshot", BM_process_snapshot);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
