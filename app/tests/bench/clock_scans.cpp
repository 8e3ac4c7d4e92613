// The clock probes' memory work over a large block of the fake game's private
// memory, beside bare process_vm_readv of the same block on 8 threads in
// 1 MiB windows, in the same run ("GB" is a rate: GB/s):
//   - the clock record scan of --clockshape's pass 1;
//   - the typed scan over --clocknear 12:34's window (724 .. 1654 s) with the
//     one kind of --clockfind (f32 s) and with all five kinds;
//   - sample_clock_words over a million words ("words" is a rate: words/s);
//   - one tracking pass (keep_advanced_words) over ten million words, the
//     pass-2 sweep of a search that kept that many.
//   - the typed scan over --clocknear 0:20's window (-10 .. 920 s), where
//     every zero word of every kind is a hit, up to the cap of 20 M words.
// The typed scans also print the bytes that pass 1 holds per word kept
// ("bytes_per_word") and the most that the heap held meanwhile, per word
// ("peak_bytes_per_word"), counted by this program's operator new; the peak
// includes the workers' 1 MiB buffers, so it tells something only at the cap.
// The block holds random words with runs of zeros and small numbers, and in
// every 4 KiB an f32 match time, a u32 of milliseconds and a timer record.
// The block is cut into 16 MiB regions (a no-access page after each), as a
// game's heap is many regions: the scans hand out whole regions to their
// workers. TARVO_BENCH_QUICK=1 scans 256 MiB instead of 1 GiB.
#include <malloc.h>

#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "mem/mod/memory_region.h"
#include "mem/mod/process_read.h"
#include "mem/mod/research_scans.h"
#include "mem/unitscan/clock_words.h"
#include "support/bench_memory.h"
#include "support/fake_game.h"
#include "platform/wait_clock.h"

namespace {

// The heap bytes in use and the most since the last reset.
std::atomic<std::size_t> g_heap_bytes{0};
std::atomic<std::size_t> g_heap_peak{0};

void count_allocation(void* p) {
    const std::size_t now = g_heap_bytes += malloc_usable_size(p);
    std::size_t peak = g_heap_peak;
    while (now > peak && !g_heap_peak.compare_exchange_weak(peak, now)) {
    }
}

}  // namespace

// Not inlined: the compiler would then pair free() with operator new and warn.
[[gnu::noinline]] void* operator new(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    count_allocation(p);
    return p;
}

[[gnu::noinline]] void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    g_heap_bytes -= malloc_usable_size(p);
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

constexpr std::size_t kWindow = std::size_t{1} << 20;
constexpr std::size_t kPlantEvery = 4096;
constexpr std::size_t kSampledWords = 1000000;
constexpr std::size_t kSweptWords = 10000000;
constexpr std::size_t kRawThreads = 8;
constexpr std::size_t kRegionBytes = std::size_t{16} << 20;
constexpr std::size_t kPage = 4096;

struct Target {
    tarvo::GameClient client;
    std::uint32_t pid = 0;
    std::vector<std::uint64_t> blocks;  // kRegionBytes each
    std::size_t size = 0;
};
Target* g_target = nullptr;
std::vector<tarvo::MemoryRegion> g_regions;

void put_u32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) { std::memcpy(&bytes[at], &value, 4); }

// 1 MiB: a third zeros, a sixth small numbers, the rest random; planted words every 4 KiB.
std::vector<std::uint8_t> memory_pattern() {
    std::mt19937 random(7);
    std::vector<std::uint8_t> window(kWindow);
    for (std::size_t at = 0; at < kWindow; at += 4) {
        std::uint32_t r = random();
        std::uint32_t value = r % 3 == 0 ? 0 : (r % 6 == 1 ? r % 200 : static_cast<std::uint32_t>(random()));
        put_u32(window, at, value);
    }
    for (std::size_t at = 0; at + 32 <= kWindow; at += kPlantEvery) {
        put_u32(window, at, std::bit_cast<std::uint32_t>(754.0f));
        put_u32(window, at + 8, 754000);
        put_u32(window, at + 16, std::bit_cast<std::uint32_t>(0.0f));
        put_u32(window, at + 20, 3016);
        put_u32(window, at + 24, std::bit_cast<std::uint32_t>(0.25f));
    }
    return window;
}

std::uint64_t region_bytes() {
    std::uint64_t bytes = 0;
    for (const tarvo::MemoryRegion& region : g_regions) bytes += region.size;
    return bytes;
}

void report_rate(benchmark::State& state, std::size_t bytes, std::size_t hits, std::size_t record_bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["GB"] = benchmark::Counter(static_cast<double>(bytes) / 1e9, benchmark::Counter::kIsRate);
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["MB_held"] = static_cast<double>(hits * record_bytes) / 1e6;
}

void BM_raw_process_vm_readv_8_threads(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::atomic<std::size_t> next{0};
        std::atomic<bool> failed{false};
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < kRawThreads; ++t) {
            threads.emplace_back([&] {
                std::vector<std::uint8_t> buffer(kWindow);
                for (std::size_t offset = next.fetch_add(kWindow); offset < g_target->size; offset = next.fetch_add(kWindow)) {
                    const std::uint64_t address = g_target->blocks[offset / kRegionBytes] + offset % kRegionBytes;
                    if (!tarvo::test::raw_process_read(g_target->pid, address, buffer)) failed = true;
                    benchmark::DoNotOptimize(buffer.data());
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        if (failed) {
            state.SkipWithError("a window did not read");
            return;
        }
        bytes += g_target->size;
    }
    report_rate(state, bytes, 0, 0);
}

void BM_clock_record_scan(benchmark::State& state) {
    std::size_t bytes = 0, hits = 0;
    for (auto _ : state) {
        std::vector<tarvo::ClockRecordHit> found = tarvo::clock_record_scan_worker(g_target->client, g_regions);
        hits = found.size();
        bytes += region_bytes();
    }
    report_rate(state, bytes, hits, sizeof(tarvo::ClockRecordHit));
}

void typed_scan(benchmark::State& state, const std::vector<tarvo::WordKind>& kinds, double lo = 724.0,
                double hi = 1654.0) {
    std::size_t bytes = 0, hits = 0, held = 0, peak = 0;
    for (auto _ : state) {
        const std::size_t before = g_heap_bytes;
        g_heap_peak = before;
        tarvo::ClockWordScan scan = tarvo::scan_clock_words(g_target->client, lo, hi, kinds);
        hits = scan.words.size();
        held = scan.words.capacity() * sizeof(tarvo::WordKey);
        peak = g_heap_peak - before;
        bytes += region_bytes();
    }
    report_rate(state, bytes, hits, sizeof(tarvo::WordKey));
    state.counters["bytes_per_word"] = hits == 0 ? 0.0 : static_cast<double>(held) / static_cast<double>(hits);
    state.counters["peak_bytes_per_word"] = hits == 0 ? 0.0 : static_cast<double>(peak) / static_cast<double>(hits);
}

void BM_typed_scan_one_kind(benchmark::State& state) { typed_scan(state, {tarvo::ValueKind::f32}); }

void BM_typed_scan_five_kinds(benchmark::State& state) {
    typed_scan(state, std::vector<tarvo::WordKind>(tarvo::kEveryWordKind.begin(), tarvo::kEveryWordKind.end()));
}

void BM_typed_scan_five_kinds_near_0_20(benchmark::State& state) {
    typed_scan(state, std::vector<tarvo::WordKind>(tarvo::kEveryWordKind.begin(), tarvo::kEveryWordKind.end()), -10.0,
               920.0);
}

void BM_sample_clock_words(benchmark::State& state) {
    std::vector<tarvo::ClockWord> words;
    const std::size_t step = std::max<std::size_t>(4, g_target->size / kSampledWords / 4 * 4);
    for (std::size_t i = 0; i < kSampledWords && i * step + 8 <= g_target->size; ++i) {
        const std::size_t offset = i * step;
        words.push_back({g_target->blocks[offset / kRegionBytes] + offset % kRegionBytes, tarvo::ValueKind::f32, 0});
    }
    std::size_t sampled = 0;
    for (auto _ : state) {
        std::vector<tarvo::ClockWordSample> samples = tarvo::sample_clock_words(tarvo::memory_of(g_target->client), words);
        benchmark::DoNotOptimize(samples.data());
        sampled += samples.size();
    }
    state.counters["words"] = benchmark::Counter(static_cast<double>(sampled), benchmark::Counter::kIsRate);
}

// Ten million u32 words spread evenly over the block, watched from a first
// reading of 0 s: the pass reads them all and keeps none.
void BM_tracking_pass_10m_words(benchmark::State& state) {
    std::vector<tarvo::WordKey> keys;
    keys.reserve(kSweptWords);
    const std::size_t step = std::max<std::size_t>(4, g_target->size / kSweptWords / 4 * 4);
    for (std::size_t i = 0; i < kSweptWords && i * step + 8 <= g_target->size; ++i) {
        const std::size_t offset = i * step;
        keys.push_back(tarvo::word_key(g_target->blocks[offset / kRegionBytes] + offset % kRegionBytes, tarvo::ValueKind::u32));
    }
    tarvo::WaitClock& clock = tarvo::system_wait_clock();
    std::size_t swept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tarvo::WatchedWords words;
        words.keys = keys;
        words.values.assign(keys.size(), 0.0);
        words.read_at.assign(keys.size(), 0.0f);
        const tarvo::MonotonicTime epoch = clock.now();
        state.ResumeTiming();
        benchmark::DoNotOptimize(tarvo::keep_advanced_words(tarvo::memory_of(g_target->client), clock, epoch, words));
        swept += keys.size();
    }
    state.counters["words"] = benchmark::Counter(static_cast<double>(swept), benchmark::Counter::kIsRate);
    state.counters["swept"] = static_cast<double>(keys.size());
}

// The console report, then each scan's rate as a share of the raw rate.
class ShareReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto rate = run.counters.find("GB");
            if (rate != run.counters.end()) rates_[run.run_name.function_name] = rate->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void print_shares() const {
        auto raw = rates_.find("raw_process_vm_readv_8_threads");
        if (raw == rates_.end() || raw->second <= 0) return;
        const std::pair<const char*, const char*> scans[] = {{"clock_record_scan", "1/10"},
                                                             {"typed_scan_one_kind", "1/10"},
                                                             {"typed_scan_five_kinds", "1/20"}};
        for (auto [name, target] : scans) {
            auto rate = rates_.find(name);
            if (rate == rates_.end()) continue;
            std::printf("%s reaches 1/%.1f of the 8-thread raw read rate (target: %s)\n", name,
                        raw->second / rate->second, target);
        }
    }

private:
    std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::size_t size = tarvo::test::bench_memory_bytes();
    tarvo::test::FakeGame game;
    Target target;
    target.pid = game.pid();
    target.size = size;
    const std::vector<std::uint8_t> pattern = memory_pattern();
    for (std::size_t at = 0; at < size; at += kRegionBytes) {
        const std::uint64_t block = game.allocate(kRegionBytes + kPage);
        game.protect(block + kRegionBytes, kPage, tarvo::test::Protection::none);
        if (!tarvo::test::fill_with_pattern(game.pid(), block, kRegionBytes, pattern)) {
            std::cerr << "cannot fill the fake game's memory\n";
            return 1;
        }
        target.blocks.push_back(block);
    }
    auto client = tarvo::open_game_client(game.pid());
    if (!client) {
        std::cerr << "cannot open the fake game: " << client.error() << "\n";
        return 1;
    }
    target.client = std::move(client).value();
    g_target = &target;
    g_regions = tarvo::list_memory_regions(target.client, true);
    std::cout << "scanning " << (region_bytes() >> 20) << " MiB of private memory in " << g_regions.size()
              << " regions (" << (size >> 20) << " MiB planted)\n";
    using Bench = void (*)(benchmark::State&);
    const std::pair<const char*, Bench> benches[] = {
        {"raw_process_vm_readv_8_threads", BM_raw_process_vm_readv_8_threads},
        {"clock_record_scan", BM_clock_record_scan},
        {"typed_scan_one_kind", BM_typed_scan_one_kind},
        {"typed_scan_five_kinds", BM_typed_scan_five_kinds},
        {"typed_scan_five_kinds_near_0_20", BM_typed_scan_five_kinds_near_0_20},
        {"sample_clock_words", BM_sample_clock_words},
        {"tracking_pass_10m_words", BM_tracking_pass_10m_words},
    };
    for (auto [name, function] : benches) {
        benchmark::RegisterBenchmark(name, function)->UseRealTime()->Unit(benchmark::kMillisecond);
    }
    ShareReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    reporter.print_shares();
    benchmark::Shutdown();
    g_target = nullptr;
    return 0;
}
