// Usage: tarvo_storage_tool <folder> [--quick] [--entries N] [--paths N]
// Writes a synthetic game storage (build info, configuration, index, archives,
// TVFS roots) into the folder and prints what it holds.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/storage_sample.h"

int main(int argc, char** argv) {
    tarvo::test::SampleStorageShape shape;
    const char* folder = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--quick") {
            shape = tarvo::test::quick_sample_shape();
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
        std::fprintf(stderr, "usage: tarvo_storage_tool <folder> [--quick] [--entries N] [--paths N]\n");
        return 2;
    }
    tarvo::test::SampleStorage sample = tarvo::test::write_sample_storage(folder, shape);
    std::printf("storage written to %s: %zu index entries, %zu paths, %zu archive bytes\n", folder, sample.index_entries,
                sample.paths.size(), sample.archive_bytes);
    for (std::size_t i = 0; i < sample.paths.size() && i < 3; ++i) std::printf("  %s\n", sample.paths[i].c_str());
    return 0;
}
