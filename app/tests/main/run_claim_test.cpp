// The window run's claim on its store: a second claim on one data folder is
// told who holds it, claims on two folders both hold, and a folder where no
// lock file can be made lets the run go on without one.
#include <unistd.h>

#include <filesystem>
#include <string>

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
    ASSERT_TRUE(first.lock);
    EXPECT_EQ(first.other_run, std::nullopt);
    EXPECT_EQ(first.db_path, first_home.file("tarvo.db"));
    EXPECT_FALSE(std::filesystem::exists(first.db_path));  // the store is not opened to claim it

    WindowRunClaim second = claim_window_run();
    EXPECT_FALSE(second.lock);
    EXPECT_EQ(second.other_run, "tarvo is already running for " + first_home.path() + " (pid " + pid + ")");

    test::ScopedEnv other("TARVO_HOME", second_home.path().c_str());
    WindowRunClaim elsewhere = claim_window_run();
    EXPECT_TRUE(elsewhere.lock);
    EXPECT_EQ(elsewhere.other_run, std::nullopt);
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
    EXPECT_EQ(run_lock_path("/home/u/.local/share/tarvo.db"), "/home/u/.local/share/tarvo.lock");
    EXPECT_EQ(run_lock_path("tarvo.db"), "tarvo.lock");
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
        return err + "lock " + std::to_string(claim.lock.has_value()) + ", other run " +
               std::to_string(claim.other_run.has_value()) + "\n";
    });
    std::filesystem::permissions(home.path(), std::filesystem::perms(0755));
    EXPECT_EQ(report, "settings: cannot lock \"" + home.file("tarvo.lock") +
                          "\": Permission denied; another window run on this data folder is not kept out\n"
                          "lock 0, other run 0\n");
}

}  // namespace
}  // namespace tarvo
