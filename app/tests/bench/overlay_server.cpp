// Cost of the overlay data route. Every OBS source polls "/overlay/data"
// twice a second, and all requests of all servers take the same two locks,
// so what matters is how long a request holds them and how the server keeps
// up under load:
//  - Google Benchmark: the snapshot of a 4v4 state under both locks (the lock
//    hold time), the texts and JSON written after the release, and the whole
//    handler without HTTP: with the state unchanged between polls, with one
//    army changed, and with every kept member's inputs changed.
//  - A loopback load: 12 keep-alive pollers at 2 Hz plus one closed-loop
//    client, first on "/overlay/data", then on the same server's 404 route,
//    printing p50 and p99 latency and requests per second of each (the
//    first request of each connection, which opens it, is not counted), and
//    the page route beside them, and an image route whose file has exactly
//    the document's size and sits in the page cache: the same bytes answered
//    from memory, the limit the data route can reach. Three rounds, each
//    with the load average of the machine.
//  - The poll of one client while 1,000 idle connections and 40 that send one
//    header line a second stay open on the same server.
//  - 12 keep-alive pollers at 2 Hz beside a fake 4v4 game with 1 GiB of other
//    private memory (TARVO_BENCH_QUICK=1: 256 MiB): beside nothing, beside
//    the army reader of a match (two full reads a second), and beside the
//    economy marker scan of all that memory twice a second, as the reader
//    once made it, with the scan workers at the program's priority and at
//    the lower one the reader gives them. p50, p99 and the longest poll.
//  - The wait of a poll on a new connection while the server's connection
//    limit is full of connections that send one header line a second.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include "mem/units/marker_scan.h"
#include "mem/units/unit_layout.h"
#include "overlay_http/answer_buffers.h"
#include "overlay_http/document/overlay_data_json.h"
#include "overlay_http/kept_members.h"
#include "overlay_http/overlay_snapshot.h"
#include "overlay_http/overlay_supervisor.h"
#include "support/bench_memory.h"
#include "support/four_vs_four_fake.h"
#include "support/four_v_four.h"
#include "support/loopback_port.h"
#include "support/raw_http.h"
#include "support/storage_builder.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

using Clock = std::chrono::steady_clock;

// What the handler holds both locks for: the document apart from the kept
// members, and the comparison of their inputs (unchanged here).
void BM_SnapshotUnderLocks(benchmark::State& bench) {
    OverlayHandlerState state = test::four_v_four_state(4140);
    KeptMembers kept;
    for (auto _ : bench) {
        auto live = state.live->lock();
        auto settings = state.settings->lock();
        AnswerSnapshot snapshot =
            snapshot_for_answer(*live, *settings, *preset_for_port(*settings, state.port), Clock::now(), kept);
        benchmark::DoNotOptimize(snapshot.player_rows.data());
    }
}

void BM_WriteAfterRelease(benchmark::State& bench) {
    OverlayHandlerState state = test::four_v_four_state(4140);
    KeptMembers kept;
    AnswerSnapshot snapshot;
    {
        auto live = state.live->lock();
        auto settings = state.settings->lock();
        snapshot = snapshot_for_answer(*live, *settings, *preset_for_port(*settings, state.port), Clock::now(), kept);
    }
    std::size_t bytes = 0;
    for (auto _ : bench) {
        OverlayAnswer answer = overlay_data_answer(snapshot, kept, Lang::pl);
        std::string& body = std::get<std::string>(answer.body);
        bytes = body.size();
        benchmark::DoNotOptimize(body.data());
        keep_answer_buffer(std::move(body));  // as the server does once the answer is sent
    }
    bench.counters["bytes"] = static_cast<double>(bytes);
}

// Between two polls: one army changes (the memory reader's pass), or also a
// chat line arrives and an element is moved in the window, so that no kept
// member can be used.
enum class Change { none, army, everything };

void change_state(OverlayHandlerState& state, Change change, std::uint32_t step) {
    if (change == Change::none) return;
    {
        auto live = state.live->lock();
        live->game_snapshot.armies[step % live->game_snapshot.armies.size()].gold = 1000 + step;
        if (change == Change::everything) {
            append_youtube_chat(*live, {{"new" + std::to_string(step), "@viewer", "#2ba640", "gg"}}, {});
        }
    }
    if (change == Change::everything) {
        auto settings = state.settings->lock();
        settings->presets.back().elements["notes"].x = static_cast<float>(step % 1000);
    }
}

void data_handler(benchmark::State& bench, Change change) {
    OverlayHandlerState state = test::four_v_four_state(4140);
    std::uint32_t step = 0;
    for (auto _ : bench) {
        change_state(state, change, ++step);
        OverlayAnswer answer = overlay_data(state);
        std::string& body = std::get<std::string>(answer.body);
        benchmark::DoNotOptimize(body.data());
        keep_answer_buffer(std::move(body));  // as the server does once the answer is sent
    }
    bench.counters["docs_per_s"] = benchmark::Counter(static_cast<double>(bench.iterations()), benchmark::Counter::kIsRate);
}

void BM_DataHandler(benchmark::State& bench) { data_handler(bench, Change::none); }
void BM_DataHandlerArmyChanged(benchmark::State& bench) { data_handler(bench, Change::army); }
void BM_DataHandlerAllChanged(benchmark::State& bench) { data_handler(bench, Change::everything); }

// Latencies in microseconds.
struct Samples {
    std::vector<double> us;
    std::size_t failures = 0;

    void add(const Samples& other) {
        us.insert(us.end(), other.us.begin(), other.us.end());
        failures += other.failures;
    }
    double percentile_ms(double p) {
        if (us.empty()) return 0;
        std::sort(us.begin(), us.end());
        std::size_t rank = static_cast<std::size_t>(p * static_cast<double>(us.size() - 1) + 0.5);
        return us[rank] / 1000.0;
    }
};

double since_us(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void timed_get(httplib::Client& client, const char* path, int expected, Samples& samples) {
    auto start = Clock::now();
    httplib::Result answer = client.Get(path);
    if (answer && answer->status == expected) samples.us.push_back(since_us(start));
    else ++samples.failures;
}

struct PhaseFigures {
    Samples closed;
    Samples pollers;
    double seconds = 0;
};

// 12 pollers at 2 Hz (evenly staggered) and one closed-loop client on `path`.
PhaseFigures run_phase(std::uint16_t port, const char* path, int expected, Clock::duration length,
                       std::size_t max_closed_requests) {
    constexpr int kPollers = 12;
    constexpr auto kPollPeriod = std::chrono::milliseconds(500);
    std::atomic<bool> stop{false};
    std::vector<Samples> poller_samples(kPollers);
    std::vector<std::thread> pollers;
    Clock::time_point begin = Clock::now();
    for (int i = 0; i < kPollers; ++i) {
        pollers.emplace_back([&, i] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            // The first poll opens the connection; it is not counted.
            Samples opening;
            timed_get(client, "/overlay/data", 200, opening);
            auto next = begin + kPollPeriod * i / kPollers;
            while (!stop) {
                std::this_thread::sleep_until(next);
                if (stop) break;
                timed_get(client, "/overlay/data", 200, poller_samples[i]);
                next += kPollPeriod;
            }
        });
    }

    PhaseFigures figures;
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    Samples opening;
    timed_get(client, path, expected, opening);
    Clock::time_point closed_start = Clock::now();
    while (Clock::now() - closed_start < length && figures.closed.us.size() < max_closed_requests) {
        timed_get(client, path, expected, figures.closed);
    }
    figures.seconds = std::chrono::duration<double>(Clock::now() - closed_start).count();
    stop = true;
    for (std::thread& poller : pollers) poller.join();
    for (const Samples& samples : poller_samples) figures.pollers.add(samples);
    return figures;
}

void print_phase(const char* label, PhaseFigures& f) {
    double rps = static_cast<double>(f.closed.us.size()) / f.seconds;
    std::printf("%-16s %10.0f %8.3f %8.3f %8zu | %7zu %8.3f %8.3f %6zu\n", label, rps, f.closed.percentile_ms(0.50),
                f.closed.percentile_ms(0.99), f.closed.failures, f.pollers.us.size(), f.pollers.percentile_ms(0.50),
                f.pollers.percentile_ms(0.99), f.pollers.failures);
}

double rate(const PhaseFigures& f) { return static_cast<double>(f.closed.us.size()) / f.seconds; }

void run_load(bool quick) {
    std::uint16_t port = test::free_loopback_port();
    OverlayHandlerState state = test::four_v_four_state(port);
    test::TempDir dir;
    std::string same_size = dir.file("same_size.png");
    state.settings->lock()->presets.back().elements["images"].content = same_size;
    std::size_t document_bytes = std::get<std::string>(overlay_data(state).body).size();
    test::write_file(same_size, std::string(document_bytes, 'x'));
    OverlaySupervisor supervisor("127.0.0.1", state.live, state.settings);
    supervisor.run_pass();

    auto length = quick ? std::chrono::milliseconds(1000) : std::chrono::milliseconds(5000);
    std::size_t cap = quick ? 50000 : 2000000;
    for (int round = 1; round <= (quick ? 1 : 3); ++round) {
        PhaseFigures data = run_phase(port, "/overlay/data", 200, length, cap);
        PhaseFigures same = run_phase(port, "/overlay/image/0", 200, length, cap);
        PhaseFigures missing = run_phase(port, "/overlay/missing", 404, length, cap);
        PhaseFigures page = run_phase(port, "/overlay", 200, length, cap);

        double load[3] = {0, 0, 0};
        ::getloadavg(load, 3);
        std::printf("\nround %d, load average %.2f %.2f %.2f: 12 keep-alive pollers at 2 Hz on /overlay/data + 1 "
                    "closed-loop client, %.1f s per route, document %zu bytes\n",
                    round, load[0], load[1], load[2], std::chrono::duration<double>(length).count(), document_bytes);
        std::printf("%-16s %10s %8s %8s %8s | %7s %8s %8s %6s\n", "closed route", "req/s", "p50 ms", "p99 ms", "failed",
                    "polls", "p50 ms", "p99 ms", "failed");
        print_phase("/overlay/data", data);
        print_phase("same-size file", same);
        print_phase("404 route", missing);
        print_phase("/overlay", page);
        std::printf("data route / same-size route: %.2f; data route / 404 route: %.2f\n", rate(data) / rate(same),
                    rate(data) / rate(missing));
    }

    {
        test::StalledClients stalled(port, 1000, 40);
        httplib::Client client("127.0.0.1", port);
        client.set_keep_alive(true);
        client.set_read_timeout(30);
        Samples polls;
        for (int i = 0; i < (quick ? 20 : 100); ++i) {
            timed_get(client, "/overlay/data", 200, polls);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::printf("\n/overlay/data beside 1000 idle and 40 slow-header connections: %zu polls, p50 %.3f ms, "
                    "p99 %.3f ms, %zu failed\n",
                    polls.us.size(), polls.percentile_ms(0.50), polls.percentile_ms(0.99), polls.failures);
    }

    // Stop the server: a pass with no presets.
    state.settings->lock()->presets.clear();
    supervisor.run_pass();
}

// The polls of 12 keep-alive pollers at 2 Hz (evenly staggered) for `length`.
Samples polls_at_2_hz(std::uint16_t port, Clock::duration length) {
    constexpr int kPollers = 12;
    constexpr auto kPollPeriod = std::chrono::milliseconds(500);
    std::vector<Samples> samples(kPollers);
    std::vector<std::thread> pollers;
    const Clock::time_point begin = Clock::now();
    for (int i = 0; i < kPollers; ++i) {
        pollers.emplace_back([&, i] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            Samples opening;  // the poll that opens the connection is not counted
            timed_get(client, "/overlay/data", 200, opening);
            for (auto next = begin + kPollPeriod * i / kPollers; next < begin + length; next += kPollPeriod) {
                std::this_thread::sleep_until(next);
                timed_get(client, "/overlay/data", 200, samples[i]);
            }
        });
    }
    for (std::thread& poller : pollers) poller.join();
    Samples all;
    for (const Samples& each : samples) all.add(each);
    return all;
}

// What runs beside the pollers until `stop`: the army reader of a match at
// two reads a second (its records remembered, every 20 s a full scan), or a
// full scan twice a second, as the reader once made one on every read.
enum class Beside { nothing, army_reader, scans_normal_priority, scans_lower_priority };

// Returns the full scans of all memory made. The reader has found the game's
// layout already.
int run_beside(Beside beside, test::FourVsFourFake& fake, UnitReaderState& reader, const std::atomic<bool>& stop) {
    if (beside == Beside::nothing) return 0;
    int scans = 0;
    for (auto next = Clock::now(); !stop; next += std::chrono::milliseconds(500)) {
        std::this_thread::sleep_until(next);
        if (stop) break;
        if (beside == Beside::army_reader) {
            auto scanned_before = reader.resources ? std::optional(reader.resources->scanned_at) : std::nullopt;
            benchmark::DoNotOptimize(discover_unit_layout(reader, fake.client, fake.built.lineup));
            if (reader.resources && reader.resources->scanned_at != scanned_before) ++scans;
        } else {
            ScanPriority priority =
                beside == Beside::scans_normal_priority ? ScanPriority::normal : ScanPriority::background;
            benchmark::DoNotOptimize(scan_marker(fake.client, kEconomyMarker, 8, priority));
            ++scans;
        }
    }
    return scans;
}

void run_beside_memory_scan(bool quick) {
    std::unique_ptr<test::FourVsFourFake> fake = test::start_four_vs_four_fake(test::bench_memory_bytes());
    UnitReaderState reader;  // the steady clock: a rescan every 20 s of real time
    reader.log = [](std::string_view) {};
    discover_unit_layout(reader, fake->client, fake->built.lineup);  // the registry search and the layout
    std::uint16_t port = test::free_loopback_port();
    OverlayHandlerState state = test::four_v_four_state(port);
    OverlaySupervisor supervisor("127.0.0.1", state.live, state.settings);
    supervisor.run_pass();
    const auto length = quick ? std::chrono::milliseconds(1000) : std::chrono::milliseconds(20000);

    const std::pair<Beside, const char*> cases[] = {
        {Beside::nothing, "nothing"},
        {Beside::army_reader, "army reader at 2 Hz"},
        {Beside::scans_normal_priority, "2 scans/s, normal priority"},
        {Beside::scans_lower_priority, "2 scans/s, lower priority"},
    };
    double load[3] = {0, 0, 0};
    ::getloadavg(load, 3);
    std::printf("\n12 keep-alive pollers at 2 Hz on /overlay/data beside a fake game with %zu MiB of other memory, "
                "%.1f s each, load average %.2f %.2f %.2f\n",
                fake->other_bytes >> 20, std::chrono::duration<double>(length).count(), load[0], load[1], load[2]);
    std::printf("%-28s %7s %8s %8s %8s %6s %6s\n", "beside", "polls", "p50 ms", "p99 ms", "max ms", "failed", "scans");
    for (const auto& [beside, label] : cases) {
        std::atomic<bool> stop{false};
        int scans = 0;
        std::thread runner([&] { scans = run_beside(beside, *fake, reader, stop); });
        Samples polls = polls_at_2_hz(port, length);
        stop = true;
        runner.join();
        std::printf("%-28s %7zu %8.3f %8.3f %8.3f %6zu %6d\n", label, polls.us.size(), polls.percentile_ms(0.50),
                    polls.percentile_ms(0.99), polls.percentile_ms(1.0), polls.failures, scans);
    }

    state.settings->lock()->presets.clear();
    supervisor.run_pass();
}

// Each poll opens its own connection, as a browser does once its kept-alive
// one is closed.
void run_poll_beside_full_limit(bool quick) {
    const unsigned limit = OverlayServerLimits{}.max_connections;
    std::uint16_t port = test::free_loopback_port();
    OverlayHandlerState state = test::four_v_four_state(port);
    OverlaySupervisor supervisor("127.0.0.1", state.live, state.settings);
    supervisor.run_pass();
    {
        test::StalledClients trickling(port, 0, limit);
        Samples polls;
        for (int i = 0; i < (quick ? 5 : 20); ++i) {
            httplib::Client client("127.0.0.1", port);
            client.set_connection_timeout(10);
            client.set_read_timeout(10);
            timed_get(client, "/overlay/data", 200, polls);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        double load[3] = {0, 0, 0};
        ::getloadavg(load, 3);
        std::printf("\n/overlay/data on a new connection while %u trickling connections fill the limit (load %.2f): "
                    "%zu polls, p50 %.3f ms, p99 %.3f ms, %zu failed (10 s time-out)\n",
                    limit, load[0], polls.us.size(), polls.percentile_ms(0.50), polls.percentile_ms(0.99),
                    polls.failures);
    }
    state.settings->lock()->presets.clear();
    supervisor.run_pass();
}

}  // namespace
}  // namespace tarvo

int main(int argc, char** argv) {
    bool quick = std::getenv("TARVO_BENCH_QUICK") != nullptr;
    auto* snapshot = benchmark::RegisterBenchmark("BM_SnapshotUnderLocks", tarvo::BM_SnapshotUnderLocks);
    auto* write = benchmark::RegisterBenchmark("BM_WriteAfterRelease", tarvo::BM_WriteAfterRelease);
    auto* handler = benchmark::RegisterBenchmark("BM_DataHandler", tarvo::BM_DataHandler);
    auto* army = benchmark::RegisterBenchmark("BM_DataHandlerArmyChanged", tarvo::BM_DataHandlerArmyChanged);
    auto* all = benchmark::RegisterBenchmark("BM_DataHandlerAllChanged", tarvo::BM_DataHandlerAllChanged);
    if (quick) {
        for (auto* each : {snapshot, write, handler, army, all}) each->Iterations(500);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tarvo::run_load(quick);
    tarvo::run_beside_memory_scan(quick);
    tarvo::run_poll_beside_full_limit(quick);
    return 0;
}
