// The window run's claim on its store: a second claim on one data folder is
// told who holds it, claims on two folders both hold, and a folder where no
// lock file can be made lets the run go on without one.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "main/run_claim.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace tarvo {
namespace {

TEST(RunClaim, OneWindowRunPerDataFolder) {
    test::TempDir first_home, second_home;
    std::string pid = std::to_string(::getpid());
    test::ScopedEnv home("TARVO_HOME", first_home.path().c_str());
    WindowRunClaim first = claim_window_run();
    ASSERT_TRUE(first.window_lock);
    EXPECT_EQ(first.other_run, std::nullopt);
    EXPECT_EQ(first.db_path, first_home.file("tarvo.db"));
    EXPECT_FALSE(std::filesystem::exists(first.db_path));  // the store is not opened to claim it

    // Its window is open: a second start is told at once, without waiting.
    const auto asked = std::chrono::steady_clock::now();
    WindowRunClaim second = claim_window_run(std::chrono::seconds(5));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));
    EXPECT_FALSE(second.window_lock);
    EXPECT_EQ(second.other_run, "tarvo is already running for " + first_home.path() + " (pid " + pid + ")");

    test::ScopedEnv other("TARVO_HOME", second_home.path().c_str());
    WindowRunClaim elsewhere = claim_window_run();
    EXPECT_TRUE(elsewhere.window_lock);
    EXPECT_EQ(elsewhere.other_run, std::nullopt);
}

// A start while the previous run finishes its close (its window gone, its
// last writes under way) waits for that run to end and then holds the store;
// a run still there when the wait is over is told as running, and the start
// holds nothing.
TEST(RunClaim, AStartDuringACloseWaitsForItToEnd) {
    using namespace std::chrono_literals;
    test::TempDir home;
    test::ScopedEnv tarvo_home("TARVO_HOME", home.path().c_str());
    WindowRunClaim closing = claim_window_run();
    ASSERT_TRUE(closing.window_lock);
    ASSERT_TRUE(closing.run_lock);
    closing.window_lock.reset();  // its window has closed

    std::thread ending([&] {
        std::this_thread::sleep_for(300ms);
        closing.run_lock.reset();
    });
    const auto asked = std::chrono::steady_clock::now();
    WindowRunClaim next = claim_window_run(5s);
    const auto waited = std::chrono::steady_clock::now() - asked;
    ending.join();
    EXPECT_TRUE(next.window_lock);
    EXPECT_TRUE(next.run_lock);
    EXPECT_EQ(next.other_run, std::nullopt);
    EXPECT_GE(waited, 250ms);

    next.window_lock.reset();  // closing, and not ending within the wait
    WindowRunClaim late = claim_window_run(200ms);
    EXPECT_FALSE(late.window_lock);
    EXPECT_FALSE(late.run_lock);
    EXPECT_EQ(late.other_run,
              "tarvo is already running for " + home.path() + " (pid " + std::to_string(::getpid()) + ")");
    EXPECT_EQ(claim_window_run(0ms).other_run, late.other_run) << "the late start left a lock behind";
}

TEST(RunClaim, TheFolderIsNamedInFull) {
    test::TempDir dir;
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::string in_current = already_running_text("tarvo.db", std::nullopt);
    std::string below = already_running_text("data/./tarvo.db", 7);
    std::filesystem::current_path(previous);
    std::string current = std::filesystem::canonical(dir.path()).string();
    EXPECT_EQ(in_current, "tarvo is already running for " + current);
    EXPECT_EQ(below, "tarvo is already running for " + current + "/data (pid 7)");
    EXPECT_EQ(window_lock_path("/home/u/.local/share/tarvo.db"), "/home/u/.local/share/tarvo.lock");
    EXPECT_EQ(window_lock_path("tarvo.db"), "tarvo.lock");
    EXPECT_EQ(run_lock_path("tarvo.db"), "tarvo.run.lock");
}

// A data folder its user cannot write holds a store that can still be read.
TEST(RunClaim, AFolderWithoutALockFileIsSaidOnceAndTheRunGoesOn) {
    test::TempDir home;
    std::filesystem::permissions(home.path(), std::filesystem::perms(0555));
    test::ScopedEnv tarvo_home("TARVO_HOME", home.path().c_str());
    std::string report = test::run_unprivileged([] {
        testing::internal::CaptureStderr();
        WindowRunClaim claim = claim_window_run();
        std::string err = testing::internal::GetCapturedStderr();
        return err + "lock " + std::to_string(claim.window_lock.has_value()) + ", other run " +
               std::to_string(claim.other_run.has_value()) + "\n";
    });
    std::filesystem::permissions(home.path(), std::filesystem::perms(0755));
    EXPECT_EQ(report, "settings: cannot lock \"" + home.file("tarvo.lock") +
                          "\": Permission denied; another window run on this data folder is not kept out\n"
                          "lock 0, other run 0\n");
}

}  // namespace
}  // namespace tarvo
