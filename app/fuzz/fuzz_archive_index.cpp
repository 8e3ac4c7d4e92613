// load_archive_index and read_encoded_file over an arbitrary index file that is
// also the data archive, so entries point into bytes of the same input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "casc/archive_index.h"

namespace {

// A folder of this process, removed when the fuzzer exits.
struct FuzzFolder {
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("tarvo-fuzz-index-" + std::to_string(getpid()));
    FuzzFolder() { std::filesystem::create_directories(path); }
    ~FuzzFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const std::filesystem::path& fuzz_folder() {
    static const FuzzFolder folder;
    return folder.path;
}

void write(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path& folder = fuzz_folder();
    write(folder / "0000000001.idx", data, size);
    write(folder / "data.000", data, size);
    auto index = tarvo::load_archive_index(folder);
    if (!index) return 0;
    int reads = 0;
    for (const auto& [key, location] : *index) {
        if (++reads > 2) break;  // decoding itself is fuzz_blte's work
        auto content = tarvo::read_encoded_file(folder, *index, key);
        (void)content;
    }
    return 0;
}
