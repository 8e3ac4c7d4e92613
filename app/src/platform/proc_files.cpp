/*
 * Reads a file in chunks of up to 16 KiB until end of file or max_bytes, retrying reads cut short
 * by signals. Any other read error discards what was read and returns none.
 */
#include "platform/proc_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>


namespace tarvo::platform {

std::optional<std::string> read_proc_file(const std::string& path, std::size_t max_bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char chunk[16384];
    bool failed = false;
    while (text.size() < max_bytes) {
        // Each read asks only for what still fits, so the text never passes max_bytes. A longer
        // file comes back cut off without an error.
        std::size_t want = std::min(sizeof chunk, max_bytes - text.size());
        ssize_t n = ::read(fd, chunk, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (failed) return std::nullopt;
    return text;
}

}  // namespace tarvo::platform
