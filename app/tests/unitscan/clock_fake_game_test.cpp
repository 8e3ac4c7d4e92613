// The clock probes against the fake game, on the stepping clock: the fake's
// own memory is scanned too, so only the scenario's lines are checked.
#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/file_read.h"
#include "mem/unitscan/clock_find.h"
#include "mem/unitscan/clock_near.h"
#include "mem/unitscan/clock_shape.h"
#include "mem/unitscan/clock_watch.h"
#include "support/clock_scenario.h"
#include "support/fake_game.h"
#include "support/manual_wait_clock.h"
#include "support/own_clients.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

// `game` is declared before `scenario`, so it is constructed before `fake_game_clock_scenario`
// reads it. Each probe sleep goes through the manual clock into `scenario.advance`, so a 5000 ms
// pass moves the scenario's time by 5000 ms without real waiting.
struct FakeClockGame {
    test::FakeGame game;
    test::ClockScenario scenario = test::fake_game_clock_scenario(game);
    test::ManualWaitClock clock;
    test::TempDir dir;

    FakeClockGame() {
        clock.on_sleep([this](std::chrono::milliseconds slept) { scenario.advance(slept); });
    }
    // Clients come from the test process's own list. Files the probes write land in the temporary
    // directory.
    ProbeContext context() { return {[] { return test::find_own_clients(); }, &clock, dir.path(), {}}; }
    std::string header() const {
        return fmt::format("pid {} base 0x{:x} version 1.36.2.21179", game.pid(), game.image_base());
    }
    std::string file(const std::string& name) const {
        // A missing or unreadable file gives "(missing)", so `expect_in` fails and shows the text
        // it looked in.
        Result<std::string> bytes = read_file_bytes(dir.file(name), 1 << 20);
        return bytes ? *bytes : "(missing)";
    }
};

// This is a substring check, because the report also holds lines from the fake's own memory.
void expect_in(const std::string& report, const std::string& text) {
    EXPECT_NE(report.find(text), std::string::npos) << text << "\n---\n" << report;
}

TEST(ClockFakeGame, ClocknearFindsTheMatchTimeWordsAndReadsThemAgain) {
    FakeClockGame fake;
    const std::uint64_t heap = fake.scenario.heap();
    std::string report = cli_clocknear(fake.context(), {"12:34"});
    expect_in(report, fake.header() + "  looking for 0:12:34\npass 1: ");
    expect_in(report, "pass 2: 7 kept time over 5000 ms\npass 3: 7 kept time over 5000 ms\n");
    // Two 5000 ms passes after 0:12:34 give 0:12:44 for each copy that kept time.
    for (std::uint64_t offset : {0x100, 0x840, 0x12000}) expect_in(report, fmt::format("0x{:012x}     f32 s     0:12:44\n", heap + offset));
    expect_in(report, fmt::format("0x{:012x}    u32 ms     0:12:44\n", heap + 0x500));
    expect_in(report, fmt::format("0x{:012x}     f64 s     0:12:44\n", heap + 0x508));
    expect_in(fake.file("clock-near.txt"), fmt::format("{:x} 2\n", heap + 0x100));

    // "read" takes its addresses from the clock-near.txt the first call wrote into the same
    // directory.
    report = cli_clocknear(fake.context(), {"read"});
    expect_in(report, fake.header() + "  reading again\n");
    expect_in(report, fmt::format("0x{:012x}     f64 s     0:12:44\n", heap + 0x508));
}

TEST(ClockFakeGame, ClockshapeSearchThenHoldAtTwiceTheSpeed) {
    FakeClockGame fake;
    const std::uint64_t heap = fake.scenario.heap();
    std::string report = cli_clockshape(fake.context(), {});
    expect_in(report, "pass 2: 7 grew over 5000 ms\npass 3: 6 grew again over 5000 ms\n");
    expect_in(report, fmt::format("0x{:012x}             3056     0.250000      1.000    0:12:44   0:00:00  0x88\n",
                                  heap + 0x1088));
    expect_in(report, "6 candidates written to clock-candidates.txt.\n");
    expect_in(fake.file("clock-candidates.txt"), fmt::format("{:x} 1000\n", heap + 0x2000));

    fake.scenario.set_speed(2.0);
    // "hold" watches the 6 addresses listed in clock-candidates.txt. At speed 2.0 the +0x2000 row
    // shows 2000.000 against 1000.000, a ratio of 2.000.
    report = cli_clockshape(fake.context(), {"hold"});
    expect_in(report, fake.header() + "\nwatched 6 addresses over 5000 ms\n0 stopped dead, 0 unreadable\n\n");
    expect_in(report, fmt::format("0x{:012x}           774000    2000.000    1000.000   2.000  215:00:00   0:12:54\n",
                                  heap + 0x2000));
}

TEST(ClockFakeGame, ClockfindAndClockwatch) {
    FakeClockGame fake;
    const std::uint64_t heap = fake.scenario.heap();
    std::string report = cli_clockfind(fake.context());
    expect_in(report, fmt::format("\nmatch clock: 0:12:44 on 3 agreeing copies, first at 0x{:012x}\n", heap + 0x100));
    // 0:12:44 minus 0:11:58 is 46 s.
    expect_in(report, "WARNING: another group reads 0:11:58 \u2014 46s behind.");

    // Over the 3000 ms watch, the game word moves from 12:44 to 767000 ms, which is 12:47. The
    // still word does not change, and 0x7fff0000 lies outside the image.
    report = cli_clockwatch(fake.context(), {test::ClockScenario::kGameMs, test::ClockScenario::kStillMs, 0x7fff0000});
    expect_in(report, fake.header() +
                          "\nwatched 3000 ms\n"
                          "  rva 0x00003000      767000 ms (12:47)  +3000 ms  running at real time\n"
                          "  rva 0x00003004       12345 ms (00:12)  +0 ms  STOPPED\n"
                          "  rva 0x7fff0000  unreadable\n");
}

}  // namespace
}  // namespace tarvo
