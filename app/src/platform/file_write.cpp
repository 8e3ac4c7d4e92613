/*
 * Replaces a file's content with a byte span in a single write call. The file is created with mode
 * 0644 when missing and truncated otherwise.
 */
#include "platform/file_write.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace tarvo {

namespace {

Error system_error(int error_number) { return make_error(std::generic_category().message(error_number)); }

}  // namespace

Status write_whole_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return system_error(errno);
    // An empty span skips the write and leaves the file truncated to nothing.
    ssize_t written = bytes.empty() ? 0 : ::write(fd, bytes.data(), bytes.size());
    int write_error = written < 0 ? errno : 0;
    // The descriptor is always closed before any error is returned. A write error takes precedence
    // over a close error, and a short write is reported as ENOSPC.
    int close_error = ::close(fd) != 0 ? errno : 0;
    if (write_error != 0) return system_error(write_error);
    if (static_cast<std::size_t>(written) != bytes.size()) return system_error(ENOSPC);
    if (close_error != 0) return system_error(close_error);
    return {};
}

}  // namespace tarvo
