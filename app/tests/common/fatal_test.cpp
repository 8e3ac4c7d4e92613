#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include "common/fatal.h"
#include "common/standard_streams.h"

namespace tarvo {
namespace {

struct ChildEnd {
    int exit_code = -1;
    std::string err;
};

// Runs `body` in a forked child with standard error on a pipe.
template <class Body>
ChildEnd run_in_child(Body body) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fds[0]);
        dup2(pipe_fds[1], 2);
        body();
        _exit(0);
    }
    close(pipe_fds[1]);
    ChildEnd end;
    char buffer[256];
    ssize_t n;
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) end.err.append(buffer, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) end.exit_code = WEXITSTATUS(status);
    return end;
}

TEST(Fatal, OneLineOnStandardErrorAndExitCode101) {
    ChildEnd end = run_in_child([] { fatal("failed to spawn thread: resource temporarily unavailable"); });
    EXPECT_EQ(end.exit_code, 101);
    EXPECT_EQ(end.err, "failed to spawn thread: resource temporarily unavailable\n");
}

TEST(Fatal, ClosedStandardErrorStillExits101) {
    ChildEnd end = run_in_child([] {
        close(2);
        fatal("nobody reads this");
    });
    EXPECT_EQ(end.exit_code, 101);
    EXPECT_EQ(end.err, "");
}

TEST(StandardStreams, ClosedPipeAndClosedDescriptorAreHarmless) {
    // Standard error on a pipe whose reader is gone: without the guard the
    // write would end the process by SIGPIPE.
    ChildEnd end = run_in_child([] {
        int fds[2];
        if (pipe(fds) != 0) _exit(3);
        close(fds[0]);
        dup2(fds[1], 1);
        guard_standard_streams();
        write_stdout("lost\n");
        write_stdout_line("lost again");
        _exit(7);
    });
    EXPECT_EQ(end.exit_code, 7);

    // A closed descriptor 1 is reopened on /dev/null, so the next file opened
    // cannot become standard output.
    end = run_in_child([] {
        close(1);
        guard_standard_streams();
        int fd = open("/dev/null", O_RDONLY);
        write_stdout("to nowhere\n");
        _exit(fd == 1 ? 9 : 8);
    });
    EXPECT_EQ(end.exit_code, 8);
}

}  // namespace
}  // namespace tarvo
