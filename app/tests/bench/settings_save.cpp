// Saves per second of the whole settings record: 3 presets of 23 elements,
// as the window saves on every frame while a slider moves. Beside it the same
// save in a folder in memory (/dev/shm), where a sync costs nothing: the
// figure without waiting for the disk.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "settings/settings_store.h"

namespace {

namespace fs = std::filesystem;

void BM_SettingsSave(benchmark::State& state, fs::path base) {
    fs::path folder = base / ("tarvo-bench-settings-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::string path = (folder / "tarvo.db").string();

    tarvo::AppSettings settings;
    settings.presets[0].name = "Preset";
    tarvo::preset_add_copy(settings.presets, 0, "Preset 2");
    tarvo::preset_add_copy(settings.presets, 0, "Preset 3");
    tarvo::settings_save(settings, path);  // the first save creates the tables

    float x = 0;
    for (auto _ : state) {
        settings.presets[0].elements["chat"].x = x;  // a slider that moves
        x += 1;
        tarvo::settings_save(settings, path);
    }
    state.counters["saves_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    fs::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = std::getenv("TARVO_BENCH_QUICK") != nullptr;
    auto* disk = benchmark::RegisterBenchmark("settings_save/3_presets_23_elements", BM_SettingsSave,
                                              fs::temp_directory_path());
    auto* memory = benchmark::RegisterBenchmark("settings_save/3_presets_23_elements/no_sync_cost", BM_SettingsSave,
                                                fs::path("/dev/shm"));
    for (auto* bench : {disk, memory}) {
        bench->Unit(benchmark::kMillisecond)->UseRealTime();  // a save waits on the disk, not the CPU
        bench->Repetitions(quick ? 1 : 3);
        if (quick) bench->Iterations(20);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
