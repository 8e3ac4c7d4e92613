// Writing to standard output and error without ever failing the program: a
// closed pipe or a closed descriptor loses the text, nothing more.
#pragma once

#include <string_view>

namespace tarvo {

// Called first in main: ignores SIGPIPE (a write to a closed pipe then fails
// with EPIPE instead of killing the process) and opens /dev/null on any of the
// descriptors 0, 1 and 2 that is closed, so that a file opened later (the
// database) can never take their place and receive printed text.
void guard_standard_streams();

// Writes the text unchanged (nothing added) and flushes; failures are ignored.
void write_stdout(std::string_view text);
void write_stderr(std::string_view text);
// Writes the text and one line break.
void write_stdout_line(std::string_view text);
void write_stderr_line(std::string_view text);

}  // namespace tarvo
