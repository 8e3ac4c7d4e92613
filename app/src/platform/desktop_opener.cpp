/*
 * Launches the desktop opener on an address as a child process found through PATH, inheriting this
 * process's environment. Failures are reported on standard error. The child's exit is collected on
 * a detached thread, so the caller never waits for it.
 */
#include "platform/desktop_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <system_error>
#include <thread>

#include "common/standard_streams.h"

extern char** environ;

namespace tarvo {

namespace {

constexpr const char* kOpener = "xdg-open";

void reap(pid_t pid) {
    int status = 0;
    // waitpid is retried while a signal interrupts it. Only a non-zero exit code is reported; a
    // child ended by a signal is not.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        write_stderr_line("gui: " + std::string(kOpener) + " ended with code " + std::to_string(WEXITSTATUS(status)));
    }
}

}  // namespace

void open_with_desktop(const std::string& address) {
    std::string program = kOpener;
    std::string argument = address;
    // argv needs non-const char*, so the name and the address are first copied into strings that
    // outlive the spawn call.
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns the error number rather than setting errno, which is why it is passed
    // to strerror directly.
    int failed = posix_spawnp(&pid, kOpener, nullptr, nullptr, argv, environ);
    if (failed != 0) {
        write_stderr_line("gui: cannot start " + std::string(kOpener) + ": " + std::strerror(failed));
        return;
    }
    try {
        std::thread(reap, pid).detach();
    } catch (const std::system_error&) {
        // No thread to wait in: the child stays unreaped until the process ends.
    }
}

}  // namespace tarvo
