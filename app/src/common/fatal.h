// The one way a fatal error ends the process.
#pragma once

#include <string_view>

namespace tarvo {

// Exit code of a fatal error; every other ending of the program is 0.
inline constexpr int kFatalExitCode = 101;

// Writes one line to standard error and ends the process with code 101 at once,
// without running destructors: detached threads may still be using shared state.
[[noreturn]] void fatal(std::string_view message);

// Flushes standard output and error and ends the process with `code` at once,
// without running destructors, for the same reason.
[[noreturn]] void end_process(int code);

}  // namespace tarvo
