// The clock finders against the fake game at the scale where they failed: a
// window that reaches 0 s over a block of zero words (every word of every kind
// is a hit), and tracking sweeps that take longer than the 10 % band.
#include <bit>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mem/mod/game_client.h"
#include "mem/unitscan/clock_near.h"
#include "mem/unitscan/clock_words.h"
#include "mem/unitscan/probe_context.h"
#include "support/child_run.h"
#include "support/fake_game.h"
#include "support/manual_wait_clock.h"
#include "support/own_clients.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMiB = std::size_t{1} << 20;

void expect_in(const std::string& report, const std::string& text) {
    EXPECT_NE(report.find(text), std::string::npos) << text << "\n---\n" << report;
}

std::size_t occurrences(const std::string& report, const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = report.find(text); at != std::string::npos; at = report.find(text, at + 1)) ++count;
    return count;
}

// The fake alone: a forked child is not the fake's parent, so it cannot look
// for its own children.
GameClientFinder only_the_fake(std::uint32_t pid) {
    return [pid]() -> Result<std::vector<GameClient>> {
        std::vector<ProcessEntry> entries;
        for (ProcessEntry& entry : list_processes()) {
            if (entry.pid == pid) entries.push_back(std::move(entry));
        }
        return find_game_clients_in(entries, open_game_client);
    };
}

TEST(ClockScale, ClocknearOverZeroWordsStopsAtTheCapInBoundedMemory) {
    // 4 MiB of zeros are 5.2 M words in --clocknear 0:20's window, five times
    // the lowered cap; kept at the 100 bytes a word once took, they would
    // need 500 MB.
    constexpr std::size_t kZeroBytes = 4 * kMiB;
    constexpr std::size_t kCap = std::size_t{1} << 20;
    constexpr std::uint64_t kResidentBound = 64 * kMiB;
    test::FakeGame game;
    game.allocate(kZeroBytes);
    test::ManualWaitClock clock;
    test::TempDir dir;
    ProbeContext context{only_the_fake(game.pid()), &clock, dir.path(), {}, kCap};

    test::ChildRun run = test::run_in_child([&] { return cli_clocknear(context, {"0:20"}); });
    EXPECT_EQ(run.exit_code, 0);
    const std::string& report = run.output;
    expect_in(report, fmt::format("pid {} base 0x{:x} version 1.36.2.21179  looking for 0:00:20\npass 1: ", game.pid(),
                                  game.image_base()));
    const std::size_t count_at = report.find("pass 1: ");
    ASSERT_NE(count_at, std::string::npos) << report;
    const std::size_t kept = std::stoull(report.substr(count_at + 8));
    EXPECT_LE(kept, kCap);
    EXPECT_GT(kept, kCap - 8 * 4096);  // at most a block of room left with each worker
    expect_in(report, " positions read between - and 0:15:20 (0.0s)\n");
    EXPECT_EQ(occurrences(report, "pass 1 stopped at its cap of 1048576 words; the passes below watch only those\n"), 1u)
        << report;
    expect_in(report,
              "pass 2: 0 kept time over 5000 ms\n"
              "nothing advanced one second per second \u2014 is the game at 1x?\n");
    EXPECT_LT(run.resident_growth_bytes, kResidentBound) << run.resident_growth_bytes / kMiB << " MiB";
}

// Reads on the thread that made it take 1 s of the clock per MiB, and the
// match runs on meanwhile; the scan's workers read at no cost.
class SlowReads final : public ProcessMemory {
public:
    SlowReads(std::unique_ptr<ProcessMemory> inner, std::function<void(std::chrono::nanoseconds)> spend)
        : inner_(std::move(inner)), spend_(std::move(spend)) {}

    ReadOutcome read(std::uint64_t address, std::span<std::uint8_t> out) const override {
        if (std::this_thread::get_id() == owner_) spend_(std::chrono::nanoseconds(1s) * out.size() / kMiB);
        return inner_->read(address, out);
    }
    ReadOutcome read_in_order(std::span<const ReadRequest> requests) const override {
        return inner_->read_in_order(requests);
    }
    std::vector<platform::RegionInfo> regions() const override { return inner_->regions(); }
    bool still_running() const override { return inner_->still_running(); }
    std::uint64_t module_base() const override { return inner_->module_base(); }
    std::uint32_t module_size() const override { return inner_->module_size(); }
    const platform::ProcessHandle* process_handle() const override { return inner_->process_handle(); }

private:
    std::unique_ptr<ProcessMemory> inner_;
    std::function<void(std::chrono::nanoseconds)> spend_;
    std::thread::id owner_ = std::this_thread::get_id();
};

// Four words of match time, of four kinds, at the start, inside and at the
// end of a block of words that hold still at 4:40:43 as u32 ms.
struct FourClocks {
    static constexpr std::size_t kBlockBytes = 4 * kMiB;
    static constexpr double kStartSeconds = 16800.0;  // 4:40:00

    test::FakeGame game;
    test::ManualWaitClock clock;
    const MonotonicTime start = clock.now();
    const std::uint64_t block = game.allocate(kBlockBytes);
    const std::uint64_t f32_at = block, u32_ms_at = block + kMiB + 0x100, f64_at = block + 3 * kMiB,
                        f32_ms_at = block + kBlockBytes - 8;

    FourClocks() {
        game.fill(block, kBlockBytes, 0x01);  // u32 0x01010101: 16843.009 s
        write();
        clock.on_sleep([this](std::chrono::milliseconds) { write(); });
    }

    void write() {
        const double seconds = kStartSeconds + seconds_between(start, clock.now());
        game.write_u32(f32_at, std::bit_cast<std::uint32_t>(static_cast<float>(seconds)));
        game.write_u32(u32_ms_at, static_cast<std::uint32_t>(std::llround(seconds * 1000)));
        game.write_u64(f64_at, std::bit_cast<std::uint64_t>(seconds));
        game.write_u32(f32_ms_at, std::bit_cast<std::uint32_t>(static_cast<float>(seconds * 1000)));
    }

    // The fake with slow reads.
    ProbeContext context(const std::string& folder) {
        return {[this]() -> Result<std::vector<GameClient>> {
                    Result<std::vector<GameClient>> clients = test::find_own_clients();
                    if (!clients) return clients;
                    for (GameClient& client : *clients) {
                        client.handle = std::make_unique<SlowReads>(std::move(client.handle), [this](auto spent) {
                            clock.advance(spent);
                            write();
                        });
                    }
                    return clients;
                },
                &clock, folder, {}};
    }
};

TEST(ClockScale, TrueClocksStayWhenASweepTakesLongerThanTheBand) {
    // A sweep of the block takes 4 s, so the words at its start are read 4 s
    // before those at its end: one interval for a whole sweep misses both
    // ends by far more than 10 %.
    FourClocks world;
    test::TempDir dir;
    const std::string report = cli_clocknear(world.context(dir.path()), {"4:40:00"});
    expect_in(report, "pass 2: 4 kept time over ");
    expect_in(report, "pass 3: 4 kept time over ");
    expect_in(report, fmt::format("0x{:012x}     f32 s   ", world.f32_at));
    expect_in(report, fmt::format("0x{:012x}    u32 ms   ", world.u32_ms_at));
    expect_in(report, fmt::format("0x{:012x}     f64 s   ", world.f64_at));
    expect_in(report, fmt::format("0x{:012x}    f32 ms   ", world.f32_ms_at));
}

}  // namespace
}  // namespace tarvo
