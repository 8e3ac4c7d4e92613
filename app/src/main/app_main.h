#pragma once

#include "main/command_line.h"

namespace tarvo {

// Runs one command-line command, or the window when no option is given; returns
// the process exit code, which is always 0 (a fatal error ends the process with
// code 101 before it returns).
int app_main(int argc, char** argv);

// Runs the command that `line` names (it has no usage line) and writes its
// report, if it returns one, to standard output unchanged.
void run_command(const CommandLine& line);

}  // namespace tarvo
