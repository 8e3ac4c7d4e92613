// The four clock probes over the clock scenario, report for report.
#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "clock_world.h"
#include "mem/unitscan/clock_find.h"
#include "mem/unitscan/clock_near.h"
#include "mem/unitscan/clock_shape.h"
#include "mem/unitscan/clock_watch.h"
#include "support/golden_file.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;

TEST(ClockReports, ClockfindNamesTheMatchClockAndWarnsOfTheGroupBehind) {
    ClockWorld world;
    // The clockfind report must match the stored copy byte for byte.
    test::expect_golden_file(golden_path("clockfind.txt"), cli_clockfind(world.context()));
    // clockfind waits twice, 5 s each, on the manual clock, so no real time passes.
    EXPECT_EQ(world.clock.sleeps(), (std::vector<std::chrono::milliseconds>{5000ms, 5000ms}));
}

TEST(ClockReports, ClocknearSearchWritesTheFileAndReadModeReadsIt) {
    ClockWorld world;
    test::expect_golden_file(golden_path("clocknear_search.txt"), cli_clocknear(world.context(), {"12:34"}));
    // The search also writes clock-near.txt, which is compared with its own stored copy.
    test::expect_golden_file(golden_path("clock-near.txt"), world.file("clock-near.txt"));

    // The wait clock and the scenario move 7 s together, so read mode sees the clocks 7 s further
    // on.
    world.clock.advance(7s);
    world.scenario.advance(7s);
    const std::size_t sleeps = world.clock.sleeps().size();
    // Read mode accepts extra words after "read".
    test::expect_golden_file(golden_path("clocknear_read.txt"), cli_clocknear(world.context(), {"read", "ignored"}));
    EXPECT_EQ(world.clock.sleeps().size(), sleeps);  // read mode does not wait
}

TEST(ClockReports, ClockshapeSearchThenHoldAtTwiceTheSpeed) {
    ClockWorld world;
    test::expect_golden_file(golden_path("clockshape_search.txt"), cli_clockshape(world.context(), {}));
    test::expect_golden_file(golden_path("clock-candidates.txt"), world.file("clock-candidates.txt"));

    // The scenario runs at double speed before hold mode reads the candidates the search wrote.
    world.scenario.set_speed(2.0);
    test::expect_golden_file(golden_path("clockshape_hold.txt"), cli_clockshape(world.context(), {"hold"}));
    // The search and hold together wait three times.
    EXPECT_EQ(world.clock.sleeps().size(), 3u);
}

TEST(ClockReports, ClockshapeWithAddressesByHand) {
    ClockWorld world;
    const std::string pair = fmt::format("{:x}", test::kClockHeap + 0x1000);
    const std::string stopped = fmt::format("0x{:x}", test::kClockHeap + 0x3200);
    const std::string empty = fmt::format("{:x}", test::kClockHeap + 0x8000);
    // The arguments mix a 0x-prefixed address, a repeated address, the non-hex zz and 1000, which
    // parses as hex.
    test::expect_golden_file(golden_path("clockshape_hand.txt"),
                             cli_clockshape(world.context(), {stopped, pair, empty, pair, "zz", "1000"}));
    EXPECT_EQ(world.file("clock-candidates.txt"), "(missing)");  // the comparison never writes
}

TEST(ClockReports, ClockwatchTellsTheFourImageWordsApart) {
    ClockWorld world;
    test::expect_golden_file(golden_path("clockwatch.txt"),
                             cli_clockwatch(world.context(), {test::ClockScenario::kGameMs, test::ClockScenario::kStillMs,
                                                              test::ClockScenario::kDoubleMs, test::ClockScenario::kFallingMs,
                                                              0x1a2b3c}));
    // clockwatch waits once for 3 s, the interval that watch_state judges rises against.
    EXPECT_EQ(world.clock.sleeps(), std::vector<std::chrono::milliseconds>{3000ms});
}

}  // namespace
}  // namespace tarvo
