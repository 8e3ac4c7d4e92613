// Cost of the translation lookups: the window does a few dozen per frame and
// every overlay request builds the map of overlay texts.
#include <benchmark/benchmark.h>

#include "gui/translations/translations.h"

namespace tarvo {
namespace {

void BM_TrLastKey(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(tr(Lang::ko, "fx.petals"));
}
BENCHMARK(BM_TrLastKey);

void BM_TrMissingKey(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(tr(Lang::ko, "fx.no_such_effect"));
}
BENCHMARK(BM_TrMissingKey);

void BM_TrDesc(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(tr_desc(Lang::pl, "win_probability"));
}
BENCHMARK(BM_TrDesc);

void BM_OverlayStrings(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(overlay_strings(Lang::zh_hans));
}
BENCHMARK(BM_OverlayStrings);

}  // namespace
}  // namespace tarvo

BENCHMARK_MAIN();
