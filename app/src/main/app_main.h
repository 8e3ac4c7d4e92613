#pragma once

namespace tarvo {

// Runs one command-line command, or the window when no option is given; returns
// the process exit code.
int app_main(int argc, char** argv);

}  // namespace tarvo
