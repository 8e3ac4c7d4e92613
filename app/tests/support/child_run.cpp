/*
 * Runs a test body in a forked child and returns the child's exit code, its text and its peak
 * resident growth. The child resets its peak, measures its resident set before and after the body,
 * and writes the growth as the first line followed by the output. The parent reads everything,
 * reaps the child and splits the text at the first newline.
 */
#include "support/child_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace tarvo::test {

namespace {

// A "VmRSS:" or "VmHWM:" line of /proc/self/status, in bytes.
std::uint64_t status_bytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind at position 0 matches only lines that start with field. The value is in kB, and a
        // missing field gives 0.
        if (line.rfind(field, 0) != 0) continue;
        std::istringstream kilobytes(line.substr(field.size()));
        std::uint64_t kb = 0;
        kilobytes >> kb;
        return kb * 1024;
    }
    return 0;
}

void write_all(int fd, const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        // A failed or zero-byte write ends the loop and leaves the rest unsent.
        if (n <= 0) return;
        at += static_cast<std::size_t>(n);
    }
}

}  // namespace

ChildRun run_in_child(const std::function<std::string()>& body) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
        ADD_FAILURE() << "no pipe";
        // exit_code stays -1 when no pipe could be made.
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        // The peak starts again from what the child holds now (Linux 4.0 on).
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        const std::uint64_t start = status_bytes("VmRSS:");
        std::string output;
        try {
            output = body();
        } catch (...) {
            std::abort();  // never back into the test runner of the parent's copy
        }
        const std::uint64_t peak = status_bytes("VmHWM:");
        write_all(pipe_fds[1], std::to_string(peak > start ? peak - start : 0) + "\n" + output);
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    ChildRun run;
    std::string received;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // For example, a child ended by SIGABRT (signal 6) reports 134.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // When no newline arrived, such as when the child died before writing, the growth stays 0 and
    // the output stays empty.
    if (const std::size_t end = received.find('\n'); end != std::string::npos) {
        run.resident_growth_bytes = std::stoull(received.substr(0, end));
        run.output = received.substr(end + 1);
    }
    return run;
}

}  // namespace tarvo::test
