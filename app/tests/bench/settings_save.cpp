// 1,000 saves of the whole settings record (3 presets of 23 elements) into
// one store, as the window saves on every frame while a slider moves: the
// time per save of the first and the last 50, the saves per second over all
// 1,000 and the size of the write-ahead log after them. In a folder on disk
// and in one in memory (/dev/shm), where a sync costs nothing. Three rounds,
// each into a fresh store (TARVO_BENCH_QUICK=1: one).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "settings/settings_store.h"
#include "support/bench_quick.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSaves = 1000;
constexpr int kEdge = 50;

double mean_ms(const std::vector<double>& ms, std::size_t from, std::size_t count) {
    double sum = 0;
    for (std::size_t i = from; i < from + count; ++i) sum += ms[i];
    return sum / static_cast<double>(count);
}

void saves_into_one_store(const fs::path& base, const char* label) {
    fs::path folder = base / ("tarvo-bench-settings-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::string path = (folder / "tarvo.db").string();

    tarvo::AppSettings settings;
    settings.presets[0].name = "Preset";
    tarvo::preset_add_copy(settings.presets, 0, "Preset 2");
    tarvo::preset_add_copy(settings.presets, 0, "Preset 3");
    tarvo::settings_save(settings, path);  // the first save creates the tables

    std::vector<double> ms;
    ms.reserve(kSaves);
    const Clock::time_point all_start = Clock::now();
    for (int i = 0; i < kSaves; ++i) {
        settings.presets[0].elements["chat"].x = static_cast<float>(i);  // a slider that moves
        const Clock::time_point start = Clock::now();
        tarvo::settings_save(settings, path);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - all_start).count();

    std::error_code error;
    const std::uintmax_t log_bytes = fs::file_size(path + "-wal", error);
    const double first = mean_ms(ms, 0, kEdge);
    const double last = mean_ms(ms, kSaves - kEdge, kEdge);
    std::printf("%-8s first 50: %7.3f ms/save   last 50: %7.3f ms/save (%.2f x)   %7.0f saves/s over %d   "
                "log %8.1f KB\n",
                label, first, last, last / first, kSaves / seconds, kSaves,
                error ? 0.0 : static_cast<double>(log_bytes) / 1000.0);
    fs::remove_all(folder);
}

}  // namespace

int main() {
    const int rounds = tarvo::test::bench_quick_run() ? 1 : 3;
    for (int round = 1; round <= rounds; ++round) {
        double load[3] = {0, 0, 0};
        ::getloadavg(load, 3);
        std::printf("round %d, load average %.2f %.2f %.2f: %d saves of 3 presets x 23 elements into one store\n", round,
                    load[0], load[1], load[2], kSaves);
        saves_into_one_store(fs::temp_directory_path(), "disk");
        saves_into_one_store("/dev/shm", "memory");
    }
    return 0;
}
