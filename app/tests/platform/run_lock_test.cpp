// The lock that keeps a second process out: who holds it, its release with
// the holder (a kill -9 included), and a program started by the holder,
// which must not keep it.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/run_lock.h"
#include "support/temp_dir.h"

extern char** environ;

namespace tarvo {
namespace {

using Outcome = RunLockAttempt::Outcome;

TEST(RunLock, ASecondAttemptIsKeptOutUntilTheFirstLockIsFreed) {
    test::TempDir dir;
    const std::string path = dir.file("tarvo.lock");
    std::optional<RunLock> held;
    {
        RunLockAttempt first = take_run_lock(path);
        ASSERT_EQ(first.outcome, Outcome::taken) << first.error;
        held = std::move(first.lock);  // a moved lock is still held
    }
    RunLockAttempt second = take_run_lock(path);
    EXPECT_EQ(second.outcome, Outcome::held);
    EXPECT_EQ(second.holder_pid, static_cast<long>(::getpid()));
    EXPECT_FALSE(second.lock);

    // Another file is another lock.
    EXPECT_EQ(take_run_lock(dir.file("other.lock")).outcome, Outcome::taken);

    held.reset();
    RunLockAttempt third = take_run_lock(path);
    EXPECT_EQ(third.outcome, Outcome::taken);
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0600));
}

TEST(RunLock, AFileThatCannotBeMadeSaysWhy) {
    test::TempDir dir;
    RunLockAttempt attempt = take_run_lock(dir.file("missing/tarvo.lock"));
    EXPECT_EQ(attempt.outcome, Outcome::failed);
    EXPECT_EQ(attempt.error, "No such file or directory");
    EXPECT_FALSE(attempt.lock);
}

// A child process that takes the lock, says so on a pipe and waits.
pid_t start_holder(const std::string& path) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        RunLockAttempt attempt = take_run_lock(path);
        char outcome = attempt.outcome == Outcome::taken ? 't' : 'f';
        (void)!::write(ready[1], &outcome, 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char outcome = 0;
    bool taken = ::read(ready[0], &outcome, 1) == 1 && outcome == 't';
    ::close(ready[0]);
    return taken ? pid : -1;
}

TEST(RunLock, AHolderKilledWithSigkillLeavesNoLockBehind) {
    test::TempDir dir;
    const std::string path = dir.file("tarvo.lock");
    pid_t holder = start_holder(path);
    ASSERT_GT(holder, 0);
    RunLockAttempt kept_out = take_run_lock(path);
    EXPECT_EQ(kept_out.outcome, Outcome::held);
    EXPECT_EQ(kept_out.holder_pid, static_cast<long>(holder));

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    RunLockAttempt next = take_run_lock(path);
    EXPECT_EQ(next.outcome, Outcome::taken) << next.error;
    std::ifstream file(path);
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, std::to_string(::getpid()) + "\n");  // the new holder's pid, not the old one's
}

// The holder started a program (the browser, a file manager) that outlives it.
TEST(RunLock, AProgramTheHolderStartedDoesNotKeepTheLock) {
    test::TempDir dir;
    const std::string path = dir.file("tarvo.lock");
    std::optional<RunLock> held = std::move(take_run_lock(path).lock);
    ASSERT_TRUE(held);
    pid_t child = 0;
    char sleep_program[] = "sleep";
    char seconds[] = "30";
    char* argv[] = {sleep_program, seconds, nullptr};
    ASSERT_EQ(::posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
    held.reset();

    EXPECT_EQ(take_run_lock(path).outcome, Outcome::taken);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST(RunLock, PidLines) {
    struct Case {
        std::string text;
        std::optional<long> pid;
    } cases[] = {
        {"4242\n", 4242}, {"4242", 4242},  {"", std::nullopt},     {"\n", std::nullopt},
        {"-3\n", std::nullopt}, {"0\n", std::nullopt}, {"12 \n", std::nullopt}, {"+12\n", std::nullopt},
        {"12\n13\n", std::nullopt}, {"99999999999999999999\n", std::nullopt}, {"tarvo\n", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_pid_line(c.text), c.pid) << c.text;
    EXPECT_EQ(parse_pid_line(pid_line(31337)), 31337);
}

}  // namespace
}  // namespace tarvo
