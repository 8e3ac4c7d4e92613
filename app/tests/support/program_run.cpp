/*
 * Runs a program with posix_spawn, captures its stdout and stderr through pipes, and waits for it
 * to exit.
 */
#include "support/program_run.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarvo::test {

namespace {

std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

}  // namespace

ProgramRun run_program_at(const std::string& program, const std::vector<std::string>& args, bool close_stderr) {
    int out_pipe[2], err_pipe[2];
    EXPECT_EQ(pipe(out_pipe), 0);
    EXPECT_EQ(pipe(err_pipe), 0);
    // With close_stderr, the read end closes before the spawn, so the child's stderr goes to a
    // pipe that nobody reads.
    if (close_stderr) close(err_pipe[0]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    if (!close_stderr) posix_spawn_file_actions_addclose(&actions, err_pipe[0]);

    std::vector<std::string> texts = {program};
    texts.insert(texts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write ends must be closed, or read_all would never see end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    ProgramRun run;
    // When the spawn fails, run is returned default-constructed.
    if (spawned == 0) {
        run.out = read_all(out_pipe[0]);
        if (!close_stderr) run.err = read_all(err_pipe[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        // A death by signal maps to 128 plus the signal number, so SIGKILL gives 137.
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    close(out_pipe[0]);
    if (!close_stderr) close(err_pipe[0]);
    return run;
}

}  // namespace tarvo::test
