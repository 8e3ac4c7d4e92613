// The clock probes run by the built program, as a user would.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/clock_scenario.h"
#include "support/fake_game.h"
#include "support/program_run.h"

namespace tarvo {
namespace {

using test::ProgramRun;

// Runs the built program, whose path is TARVO_PROGRAM, and captures its exit code and both output
// streams.
ProgramRun run_program(const std::vector<std::string>& args) { return test::run_program_at(TARVO_PROGRAM, args); }

TEST(ClockProgram, UsageTexts) {
    // hello is not hex, so the offset list is empty even with 4d5e after it: the list ends at the
    // first unreadable element. The usage goes to standard error, and the exit code is still 0.
    ProgramRun run = run_program({"--clockwatch", "hello", "4d5e"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "usage: tarvo.exe --clockwatch <rva> [<rva>...]   (hex, no 0x needed)\n");

    // --clocknear prints its two usage lines on standard output instead, both with no argument and
    // with 0:00.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--clocknear"}, {"--clocknear", "0:00"}}) {
        run = run_program(args);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out,
                  "usage: tarvo.exe --clocknear <mm:ss>   (the clock on screen, right now)\n"
                  "       tarvo.exe --clocknear read     (what the ones found read now)\n");
    }
}

// Three real seconds while this thread keeps the fake's match running; other
// clients on the machine may have sections of their own.
TEST(ClockProgram, ClockwatchAgainstAFakeGameInRealTime) {
    test::FakeGame game;
    test::ClockScenario scenario = test::fake_game_clock_scenario(game);
    std::atomic<bool> done{false};
    ProgramRun run;
    std::thread probe([&] {
        // zz ends the hex list, so only 3000, 3004, 3008 and 300c are watched and the trailing
        // 3000 is never read; 0x3004 shows that the prefix is accepted.
        run = run_program({"--clockwatch", "3000", "0x3004", "3008", "300c", "zz", "3000"});
        done = true;
    });
    auto last = std::chrono::steady_clock::now();
    while (!done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto now = std::chrono::steady_clock::now();
        // The fake's clock moves by the real time that passed, in whole milliseconds; last moves
        // by the same rounded amount, so the remainders carry over instead of being lost.
        scenario.advance(std::chrono::duration_cast<std::chrono::milliseconds>(now - last));
        last += std::chrono::duration_cast<std::chrono::milliseconds>(now - last);
    }
    probe.join();

    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    // Finds this fake's own section by its pid and image base; from there, six lines give the
    // header, the watched line and one line for each offset.
    const std::size_t start = run.out.find(fmt::format("pid {} base 0x{:x} version 1.36.2.21179\nwatched ", game.pid(),
                                                       game.image_base()));
    ASSERT_NE(start, std::string::npos) << run.out;
    std::vector<std::string> lines;
    for (std::size_t at = start; lines.size() < 6 && at < run.out.size();) {
        const std::size_t end = run.out.find('\n', at);
        lines.push_back(run.out.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), 6u) << run.out;
    EXPECT_TRUE(lines[1].starts_with("watched 30")) << lines[1];  // 3000 ms and a little
    EXPECT_TRUE(lines[2].starts_with("  rva 0x00003000  ") && lines[2].ends_with("  running at real time")) << lines[2];
    // This clock reads 12345 ms, shown as 00:12, and moved by +0 ms over the watch.
    EXPECT_EQ(lines[3], "  rva 0x00003004       12345 ms (00:12)  +0 ms  STOPPED");
    EXPECT_TRUE(lines[4].starts_with("  rva 0x00003008  ") && lines[4].ends_with("  running at another rate")) << lines[4];
    // The clock at 0x300c changed by a negative amount, hence the minus sign after its time.
    EXPECT_TRUE(lines[5].starts_with("  rva 0x0000300c  ") && lines[5].find(")  -") != std::string::npos &&
                lines[5].ends_with("  running at another rate"))
        << lines[5];
}

}  // namespace
}  // namespace tarvo
