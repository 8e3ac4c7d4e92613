/*
 * fatal writes one line to standard error, then end_process flushes both streams and exits through
 * _Exit.
 */
#include "common/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tarvo {

void fatal(std::string_view message) {
    std::string line(message);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    end_process(kFatalExitCode);
}

void end_process(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

}  // namespace tarvo
