// Runs a piece of a test in a child process of its own, as the program would
// run it: its exit code, what it returned, and how far its resident memory
// rose while it ran.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tarvo::test {

struct ChildRun {
    int exit_code = -1;  // 128 + the signal when a signal ended the child
    std::string output;  // what `body` returned
    // The peak of the child's resident set above the one it had at the start.
    std::uint64_t resident_growth_bytes = 0;
};

// `body` runs in a fork of this process, which must have no thread of its
// own running then; the child ends with exit code 0 when `body` returns, and
// an exception that leaves `body` aborts it.
ChildRun run_in_child(const std::function<std::string()>& body);

}  // namespace tarvo::test
