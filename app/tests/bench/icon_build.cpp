// The names and icons build over a synthetic storage of realistic size: the
// storage sample's paths beside 2,500 art codes sharing 1,500 DXT5 images
// (256x256 and 64x64) and four languages of 5,000 names. Prints the open, the
// names and the icon stage split into record reads, DXT decoding and PNG
// encoding, and beside them the baseline: raw zlib inflate of the same image
// records plus libpng encoding of the same pixels at the builder's settings.
// TARVO_BENCH_QUICK=1 uses a tenth of the storage and the same figures.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <zlib.h>

#include "casc/casc_storage.h"
#include "icons/dds_decode.h"
#include "icons/names_icons_builder.h"
#include "icons/png_codec.h"
#include "support/bench_quick.h"
#include "support/game_storage.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

struct Sample {
    test::TempDir temp;
    test::GameSampleShape shape = test::bench_quick_run() ? test::quick_game_sample_shape() : test::GameSampleShape{};
    test::GameSample game;
    CascStorage storage;
    std::vector<std::string> image_paths;   // in the storage
    std::vector<std::string> zlib_streams;  // the images as the storage's records hold them
    std::vector<DecodedImage> pixels;

    Sample() {
        game = test::write_game_sample(temp.path(), shape);
        storage = std::move(casc_open(temp.path()).value());
        for (std::size_t j = 0; j < game.images.size(); ++j) {
            image_paths.push_back(
                fmt::format("war3.w3mod:_hd.w3mod:replaceabletextures\\commandbuttons\\btnart{}.dds", j));
            const std::string& image = game.images[j];
            uLongf size = compressBound(static_cast<uLong>(image.size()));
            std::string stream(size, '\0');
            compress2(reinterpret_cast<Bytef*>(stream.data()), &size, reinterpret_cast<const Bytef*>(image.data()),
                      static_cast<uLong>(image.size()), 6);  // the level of the storage builder's records
            stream.resize(size);
            zlib_streams.push_back(std::move(stream));
            pixels.push_back(*decode_dds(image));
        }
        std::printf("storage: %zu files, %zu art codes, %zu DXT5 images, %zu names\n", storage.files.size(),
                    shape.art_codes, game.images.size(), game.names);
    }
};

Sample& sample() {
    static Sample instance;
    return instance;
}

void BM_Open(benchmark::State& state) {
    Sample& s = sample();
    for (auto _ : state) benchmark::DoNotOptimize(casc_open(s.temp.path()));
}

void BM_Names(benchmark::State& state) {
    Sample& s = sample();
    std::size_t names = 0;
    for (auto _ : state) {
        ObjectNames read = read_game_names(s.storage);
        names = name_count(&read);
    }
    state.counters["names"] = static_cast<double>(names);
}

void BM_IconStage(benchmark::State& state) {
    Sample& s = sample();
    std::size_t icons = 0, png_bytes = 0;
    for (auto _ : state) {
        IconMap made = make_game_icons(s.storage);
        icons = made.size();
        std::unordered_set<const std::string*> distinct;
        for (const auto& [code, png] : made) distinct.insert(png.get());
        png_bytes = 0;
        for (const std::string* png : distinct) png_bytes += png->size();
    }
    state.counters["icons"] = static_cast<double>(icons);
    state.counters["png_bytes"] = static_cast<double>(png_bytes);
}

void BM_IconStage_RecordReads(benchmark::State& state) {
    Sample& s = sample();
    for (auto _ : state) {
        for (const std::string& path : s.image_paths) benchmark::DoNotOptimize(casc_read_file(s.storage, path));
    }
}

void BM_IconStage_DxtDecode(benchmark::State& state) {
    Sample& s = sample();
    for (auto _ : state) {
        for (const std::string& image : s.game.images) benchmark::DoNotOptimize(decode_dds(image));
    }
}

// At the builder's settings, and at others for choosing them (arguments: zlib
// level and libpng filter bits; 0xF8 lets libpng pick per row).
void BM_IconStage_PngEncode(benchmark::State& state) {
    Sample& s = sample();
    PngSettings settings{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const DecodedImage& image : s.pixels) bytes += encode_png(image, settings)->size();
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}

void BM_WholeBuild(benchmark::State& state) {
    Sample& s = sample();
    for (auto _ : state) {
        ObjectNamesHolder names;
        benchmark::DoNotOptimize(build_names_and_icons(s.temp.path(), names));
    }
}

// What the icon stage cannot avoid: inflating each image record and writing
// each PNG.
void BM_Baseline_InflateAndPngEncode(benchmark::State& state) {
    Sample& s = sample();
    for (auto _ : state) {
        for (std::size_t j = 0; j < s.zlib_streams.size(); ++j) {
            std::string out(s.game.images[j].size(), '\0');
            uLongf size = static_cast<uLongf>(out.size());
            uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                       reinterpret_cast<const Bytef*>(s.zlib_streams[j].data()),
                       static_cast<uLong>(s.zlib_streams[j].size()));
            benchmark::DoNotOptimize(out.data());
            benchmark::DoNotOptimize(encode_png(s.pixels[j]));
        }
    }
}

BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Names)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconStage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconStage_RecordReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconStage_DxtDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconStage_PngEncode)
    ->Args({kIconPngSettings.level, kIconPngSettings.filters})
    ->ArgsProduct({{1, 3, 6}, {0x20, 0x80, 0xF8}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_InflateAndPngEncode)->Unit(benchmark::kMillisecond);

// Prints the table as usual and closes with the build against its baseline.
class BaselineReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) cpu_ms_[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    void print_ratio() const {
        std::fflush(stdout);
        auto stage = cpu_ms_.find("BM_IconStage");
        auto build = cpu_ms_.find("BM_WholeBuild");
        auto baseline = cpu_ms_.find("BM_Baseline_InflateAndPngEncode");
        if (stage == cpu_ms_.end() || build == cpu_ms_.end() || baseline == cpu_ms_.end() || baseline->second <= 0) {
            return;
        }
        std::printf("icon stage %.0f ms, whole build %.0f ms, baseline %.0f ms: ratios %.2f and %.2f (target at most 1.30)\n",
                    stage->second, build->second, baseline->second, stage->second / baseline->second,
                    build->second / baseline->second);
    }

private:
    std::map<std::string, double> cpu_ms_;  // CPU time per iteration, in the benchmark's unit
};

}  // namespace
}  // namespace tarvo

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    tarvo::sample();  // built before any timing starts
    std::fflush(stdout);
    tarvo::BaselineReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio();
    benchmark::Shutdown();
    return 0;
}
