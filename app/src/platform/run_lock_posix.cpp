// The lock of run_lock.h as flock(2) on Linux and the other POSIX systems.
//
// flock, not fcntl: a POSIX record lock belongs to the process and is dropped
// when any descriptor of the file closes, and a second open in the same
// process would take it again; a flock belongs to the open file, so it lasts
// exactly as long as the descriptor kept here.
#if !defined(_WIN32)

#include "platform/run_lock.h"

#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tarvo {

namespace {

std::optional<long> read_pid(int fd) {
    char text[32];
    ssize_t count = ::pread(fd, text, sizeof text, 0);
    if (count <= 0) return std::nullopt;
    return parse_pid_line(std::string_view(text, static_cast<std::size_t>(count)));
}

// A failure here leaves the lock held; only the message of a process kept
// out then lacks the pid.
void write_pid(int fd) {
    std::string text = pid_line(static_cast<long>(::getpid()));
    if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, text.data(), text.size(), 0);
}

}  // namespace

RunLock::~RunLock() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

RunLockAttempt take_run_lock(const std::string& path) {
    RunLockAttempt attempt;
    // Close-on-exec: a program the window starts (the file manager, the
    // browser) must not keep the lock after this process ends.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        attempt.error = std::generic_category().message(errno);
        return attempt;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            attempt.outcome = RunLockAttempt::Outcome::held;
            attempt.holder_pid = read_pid(fd);
        } else {
            attempt.error = std::generic_category().message(error);
        }
        ::close(fd);
        return attempt;
    }
    write_pid(fd);
    attempt.outcome = RunLockAttempt::Outcome::taken;
    attempt.lock = RunLock(fd);
    return attempt;
}

}  // namespace tarvo

#endif
