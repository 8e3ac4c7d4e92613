// Runs a program as a user would, with the test's environment, and collects
// its exit code and both output streams.
#pragma once

#include <string>
#include <vector>

namespace tarvo::test {

struct ProgramRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// With `close_stderr` the program's standard error is a pipe whose reading end
// is already closed.
ProgramRun run_program_at(const std::string& program, const std::vector<std::string>& args, bool close_stderr = false);

}  // namespace tarvo::test
