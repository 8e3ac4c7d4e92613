// A synthetic storage of realistic shape for benchmarks and manual runs: many
// index entries in 16 buckets, paths under nested roots, zlib records.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvo::test {

struct SampleStorageShape {
    std::size_t index_entries = 1'000'000;  // all buckets together
    std::size_t paths = 300'000;
    std::size_t nested_roots = 6;           // one of them nested inside another
    std::size_t distinct_records = 4096;    // file contents; paths share them
    std::size_t record_bytes = 4096;        // decoded size of each content record
};

// The small storage of quick runs (continuous integration).
SampleStorageShape quick_sample_shape();

struct SampleStorage {
    std::vector<std::string> paths;  // full storage paths, as stored (mixed case)
    std::size_t index_entries = 0;
    std::size_t archive_bytes = 0;
};

// The i-th path of the sample, under no root ("units\orc\Asset012\File_7.blp").
std::string sample_path(std::size_t i);

// Text-like bytes that compress about as well as the game's text files.
std::string sample_text(std::size_t size, unsigned seed);

SampleStorage write_sample_storage(const std::filesystem::path& install, const SampleStorageShape& shape);

}  // namespace tarvo::test
