// Usage: tarvo_storage_tool <folder> [--quick] [--entries N] [--paths N]
//        tarvo_storage_tool <folder> --game
//        tarvo_storage_tool <folder> --game-sample [--quick]
// Writes a synthetic game storage (build info, configuration, index, archives,
// TVFS roots) into the folder and prints what it holds. --game writes the
// small storage with names, unit data and images of the program's tests;
// --game-sample the icon benchmark's storage of realistic size.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/game_storage.h"
#include "support/storage_sample.h"

int main(int argc, char** argv) {
    tarvo::test::SampleStorageShape shape;
    tarvo::test::GameSampleShape game_shape;
    enum class Mode { sample, game, game_sample } mode = Mode::sample;
    const char* folder = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--quick") {
            shape = tarvo::test::quick_sample_shape();
            game_shape = tarvo::test::quick_game_sample_shape();
        } else if (arg == "--game") {
            mode = Mode::game;
        } else if (arg == "--game-sample") {
            mode = Mode::game_sample;
        } else if ((arg == "--entries" || arg == "--paths") && i + 1 < argc) {
            std::size_t value = std::strtoull(argv[++i], nullptr, 10);
            (arg == "--entries" ? shape.index_entries : shape.paths) = value;
        } else if (!arg.starts_with("--") && folder == nullptr) {
            folder = argv[i];
        } else {
            folder = nullptr;
            break;
        }
    }
    if (folder == nullptr) {
        std::fprintf(stderr,
                     "usage: tarvo_storage_tool <folder> [--quick] [--entries N] [--paths N]\n"
                     "       tarvo_storage_tool <folder> --game\n"
                     "       tarvo_storage_tool <folder> --game-sample [--quick]\n");
        return 2;
    }
    if (mode == Mode::game) {
        auto files = tarvo::test::demo_game_files();
        tarvo::test::write_game_storage(folder, files);
        std::printf("game storage written to %s: %zu files\n", folder, files.size());
        return 0;
    }
    if (mode == Mode::game_sample) {
        auto sample = tarvo::test::write_game_sample(folder, game_shape);
        std::printf("game sample written to %s: %zu images, %zu names, %zu other paths\n", folder, sample.images.size(),
                    sample.names, game_shape.paths);
        return 0;
    }
    tarvo::test::SampleStorage sample = tarvo::test::write_sample_storage(folder, shape);
    std::printf("storage written to %s: %zu index entries, %zu paths, %zu archive bytes\n", folder, sample.index_entries,
                sample.paths.size(), sample.archive_bytes);
    for (std::size_t i = 0; i < sample.paths.size() && i < 3; ++i) std::printf("  %s\n", sample.paths[i].c_str());
    return 0;
}
