// Storage reader speed over a synthetic storage: opening (index load and tree
// walk apart), file reads, and BLTE decoding beside raw zlib inflate of the
// same blocks. TARVO_BENCH_QUICK=1 uses a small storage and the same figures.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "casc/archive_index.h"
#include "casc/blte.h"
#include "casc/build_info.h"
#include "casc/casc_storage.h"
#include "casc/tvfs.h"
#include "support/bench_quick.h"
#include "support/storage_builder.h"
#include "support/storage_sample.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

// A synthetic storage written into a temporary install. `temp` is declared before `install`
// because members start in declaration order and `install` is built from `temp.path()`.
struct Sample {
    test::TempDir temp;
    std::filesystem::path install{temp.path()};
    test::SampleStorage storage;
    std::filesystem::path data_dir;

    Sample() {
        test::SampleStorageShape shape = test::bench_quick_run() ? test::quick_sample_shape() : test::SampleStorageShape{};
        storage = test::write_sample_storage(install, shape);
        data_dir = install / "Data" / "data";
        std::printf("storage: %zu index entries in 16 buckets, %zu paths under %zu nested roots\n",
                    storage.index_entries, storage.paths.size(), shape.nested_roots);
    }
};

// A function-local static, so the storage is written only once and shared by every benchmark; main
// calls this before any run so writing it is never timed.
Sample& sample() {
    static Sample instance;
    return instance;
}

// Records of the size of the game's models and textures (512 KiB each, in zlib
// blocks of 64 KiB), and the same blocks' zlib streams.
struct Blocks {
    // 512 << 10 is 524288 bytes, cut by the loop below into eight 65536-byte blocks per record.
    static constexpr std::size_t kRecordBytes = 512 << 10;
    std::vector<std::string> records;
    std::vector<std::vector<std::string>> streams;  // per record
    std::size_t decoded_bytes = 0;

    Blocks() {
        std::size_t count = test::bench_quick_run() ? 8 : 64;
        for (std::size_t r = 0; r < count; ++r) {
            // The seed r + 7 gives each record its own text, and the same text on every run.
            std::string text = test::sample_text(kRecordBytes, static_cast<unsigned>(r + 7));
            std::vector<std::string> blocks;
            streams.emplace_back();
            for (std::size_t at = 0; at < text.size(); at += 65536) {
                blocks.push_back(test::zlib_block(std::string_view(text).substr(at, 65536)));
                // Each stream is the block without its first byte, which is what `uncompress` is
                // given in BM_RawInflate.
                streams.back().push_back(blocks.back().substr(1));
            }
            records.push_back(test::blte_record(blocks));
            // The plain bytes of all records (64 × 524288 = 32 MiB, or 4 MiB in a quick run) are
            // the bytes processed per iteration by both decoding benchmarks.
            decoded_bytes += text.size();
        }
    }
};

Blocks& blocks() {
    static Blocks instance;
    return instance;
}

void BM_LoadIndex(benchmark::State& state) {
    std::size_t entries = 0;
    for (auto _ : state) {
        auto index = load_archive_index(sample().data_dir);
        if (!index) state.SkipWithError(index.error().c_str());
        entries = index->size();
        state.PauseTiming();  // an opened storage keeps its index: freeing it is no part of opening
        // Assigning an empty index frees the loaded one while timing is paused.
        index = ArchiveIndex{};
        state.ResumeTiming();
    }
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_LoadIndex)->Unit(benchmark::kMillisecond);

void BM_WalkTree(benchmark::State& state) {
    // Everything of an opening after the index: the root records read, decoded and walked.
    auto build_key = read_build_info(sample().install);
    auto config = read_build_config(sample().install, *build_key);
    auto index = load_archive_index(sample().data_dir);
    NestedRoots nested;
    // Nested roots are the config entries named "vfs-…" other than "vfs-root" and the "…-size"
    // entries. The text after a value's first space is decoded as the key prefix.
    for (const auto& [name, value] : *config) {
        if (name.starts_with("vfs-") && name != "vfs-root" && !name.ends_with("-size")) {
            nested.insert(*decode_key_prefix_hex(value.substr(value.find(' ') + 1)));
        }
    }
    const std::string& root_value = config->at("vfs-root");
    KeyPrefix root_key = *decode_key_prefix_hex(root_value.substr(root_value.find(' ') + 1));
    CascStorage storage;
    storage.data_dir = sample().data_dir;
    storage.index = std::move(index).value();
    for (auto _ : state) {
        state.PauseTiming();
        // Each parse starts from an empty file list, so the walk is not measured on top of the
        // last one; clearing it is untimed.
        storage.files = {};
        state.ResumeTiming();
        auto root = read_encoded_file(storage.data_dir, storage.index, root_key);
        Status parsed = parse_tvfs(storage, *root, "", nested);
        if (!parsed) state.SkipWithError(parsed.error().c_str());
    }
    // Reports the file count left by the last iteration's parse.
    state.counters["files"] = static_cast<double>(storage.files.size());
}
BENCHMARK(BM_WalkTree)->Unit(benchmark::kMillisecond);

void BM_OpenStorage(benchmark::State& state) {
    for (auto _ : state) {
        auto storage = casc_open(sample().install);
        if (!storage) state.SkipWithError(storage.error().c_str());
        state.PauseTiming();
        // Replacing the opened storage with an error frees it outside the timing, as BM_LoadIndex
        // does with its index.
        storage = make_error("freed");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenStorage)->Unit(benchmark::kMillisecond);

void BM_ReadFiles(benchmark::State& state) {
    // Static, so the storage is opened once and kept across every run of this benchmark.
    static auto storage = casc_open(sample().install);
    const std::vector<std::string>& paths = sample().storage.paths;
    std::size_t i = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Stepping by 7919 modulo the path count spreads reads over the paths instead of going in
        // order: with 10000 paths, i runs 7919, 5838, 3757 and so on.
        i = (i + 7919) % paths.size();
        auto content = casc_read_file(*storage, paths[i]);
        if (!content) state.SkipWithError(content.error().c_str());
        bytes += content->size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ReadFiles)->Unit(benchmark::kMicrosecond);

void BM_DecodeBlte(benchmark::State& state) {
    const Blocks& b = blocks();
    for (auto _ : state) {
        for (const std::string& record : b.records) {
            auto decoded = decode_blte(record);
            if (!decoded) state.SkipWithError(decoded.error().c_str());
            benchmark::DoNotOptimize(decoded->data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.decoded_bytes));
}
BENCHMARK(BM_DecodeBlte)->Unit(benchmark::kMillisecond);

void BM_RawInflate(benchmark::State& state) {
    // The same zlib streams, each record inflated into a new buffer of the right size.
    const Blocks& b = blocks();
    for (auto _ : state) {
        for (const std::vector<std::string>& streams : b.streams) {
            // A fresh buffer per record, so an allocation is counted here as it would be for a
            // decoded record.
            std::string out(Blocks::kRecordBytes, '\0');
            std::size_t at = 0;
            for (const std::string& stream : streams) {
                // `size` goes in as the room left in `out`; `uncompress` sets it to the bytes it
                // wrote, which moves `at` on to the next block.
                uLongf size = static_cast<uLongf>(out.size() - at);
                uncompress(reinterpret_cast<Bytef*>(out.data() + at), &size,
                           reinterpret_cast<const Bytef*>(stream.data()), static_cast<uLong>(stream.size()));
                at += size;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.decoded_bytes));
}
BENCHMARK(BM_RawInflate)->Unit(benchmark::kMillisecond);

// Prints the table as usual and keeps the decoding rates for the closing line.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // `bytes_per_second` is the counter set from SetBytesProcessed; it is kept under the
            // benchmark's name for `print_ratio`.
            auto rate = run.counters.find("bytes_per_second");
            if (rate != run.counters.end()) rates_[run.benchmark_name()] = rate->second.value;
        }
    }
    void print_ratio() const {
        // Flushing first keeps the ratio line below the table.
        std::fflush(stdout);
        auto blte = rates_.find("BM_DecodeBlte");
        auto raw = rates_.find("BM_RawInflate");
        // Prints nothing unless both rates were recorded and the raw rate is positive. For
        // example, 800 MB/s against 1000 MB/s gives a ratio of 0.80.
        if (blte == rates_.end() || raw == rates_.end() || raw->second <= 0) return;
        std::printf("BLTE decoding %.0f MB/s, raw inflate %.0f MB/s: ratio %.2f (target at least 0.80)\n",
                    blte->second / 1e6, raw->second / 1e6, blte->second / raw->second);
    }

private:
    std::map<std::string, double> rates_;
};

}  // namespace
}  // namespace tarvo

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Exits with 1 on any argument the library does not recognise.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Built before any timing starts.
    tarvo::sample();
    // The blocks are built here too, so neither sample is built inside a timed run.
    tarvo::blocks();
    std::fflush(stdout);
    tarvo::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio();
    benchmark::Shutdown();
    return 0;
}
