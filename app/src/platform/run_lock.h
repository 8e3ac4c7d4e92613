// An exclusive lock on a small file, which keeps a second process from doing
// what only one may do at a time. The lock is advisory: it keeps out only the
// processes that ask for it.
//
// The system frees the lock when the holder's process ends, however it ends
// (a crash or kill -9 included), so there is never a stale lock to clean up.
// The lock file itself stays behind; its content is the holder's pid, for the
// message of the process that is kept out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

struct RunLockAttempt;

class RunLock {
public:
    RunLock(RunLock&& other) noexcept;
    RunLock& operator=(RunLock&& other) noexcept;
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    ~RunLock();  // frees the lock

private:
    friend RunLockAttempt take_run_lock(const std::string& path);

    explicit RunLock(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_;  // a file descriptor, or a Windows file handle; -1 once moved from
};

struct RunLockAttempt {
    enum class Outcome {
        taken,    // `lock` holds it
        held,     // another process holds it; `holder_pid` when its file says
        failed,   // the lock file cannot be made or locked; `error` says why
    };
    Outcome outcome = Outcome::failed;
    std::optional<RunLock> lock;
    std::optional<long> holder_pid;
    std::string error;
};

// Takes the lock on the file at `path` (made, mode 0600, when missing)
// without waiting, and writes this process's pid into it. Two attempts in one
// process also keep each other out.
RunLockAttempt take_run_lock(const std::string& path);

// The lock file's content: the holder's pid in decimal and a line break. A
// text of any other form (a file still empty, or one that another program
// wrote) gives none.
std::string pid_line(long pid);
std::optional<long> parse_pid_line(std::string_view text);

}  // namespace tarvo
