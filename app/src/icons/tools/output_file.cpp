/*
 * Writes a whole byte string to a file with POSIX calls, retrying interrupted writes and
 * continuing after partial ones until every byte is out.
 */
#include "icons/tools/output_file.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "platform/file_read.h"

namespace tarvo {

Status write_output_file(const std::filesystem::path& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return make_error(system_error_text(errno));
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved before close, which may overwrite errno.
            int error_number = errno;
            ::close(fd);
            return make_error(system_error_text(error_number));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // A failing close is reported rather than ignored.
    if (::close(fd) != 0) return make_error(system_error_text(errno));
    return {};
}

}  // namespace tarvo
