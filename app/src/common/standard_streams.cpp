/*
 * Both streams go through write_all, which flushes after each text and clears the error flag;
 * guard_standard_streams prepares descriptors 0 to 2 before any file is opened.
 */
#include "common/standard_streams.h"

#include <csignal>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace tarvo {

namespace {

void write_all(std::FILE* stream, std::string_view text) {
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
    // A failed write leaves the error flag set; clear it so later writes still try.
    std::clearerr(stream);
}

}  // namespace

void guard_standard_streams() {
    std::signal(SIGPIPE, SIG_IGN);
    for (int fd = 0; fd <= 2; ++fd) {
        // fcntl fails only on a descriptor that is not open.
        if (fcntl(fd, F_GETFD) != -1) continue;
        int null_fd = open("/dev/null", O_RDWR);
        // open returns the lowest free descriptor, which is fd itself when all lower ones are
        // open; otherwise dup2 puts it on fd and the extra descriptor is closed.
        if (null_fd >= 0 && null_fd != fd) {
            dup2(null_fd, fd);
            close(null_fd);
        }
    }
}

void write_stdout(std::string_view text) { write_all(stdout, text); }
void write_stderr(std::string_view text) { write_all(stderr, text); }

void write_stdout_line(std::string_view text) { write_stdout(std::string(text) + "\n"); }
void write_stderr_line(std::string_view text) { write_stderr(std::string(text) + "\n"); }

}  // namespace tarvo
