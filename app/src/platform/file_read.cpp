/*
 * Opens files read-only and reads them at explicit offsets with pread, which leaves no shared file
 * position to track. A file is accepted only when fstat on the opened descriptor reports a regular
 * file, and its size is kept from that one fstat. read_file_bytes chains open, the size bound and
 * one exact read of that whole size; errors are system messages or the two fixed texts.
 */
#include "platform/file_read.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace tarvo {

std::string system_error_text(int error_number) {
    return std::generic_category().message(error_number);
}

Result<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& path) {
    // Non-blocking, so that a pipe in place of a file does not wait for a
    // writer; anything but a regular file is refused on the opened descriptor.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return make_error(system_error_text(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // errno is saved before close, which may overwrite it.
        int error_number = errno;
        ::close(fd);
        return make_error(system_error_text(error_number));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        // A folder gets the system's text for EISDIR; pipes, devices and sockets get
        // kNotARegularFile.
        return make_error(S_ISDIR(info.st_mode) ? system_error_text(EISDIR) : std::string(kNotARegularFile));
    }
    return ReadOnlyFile(fd, static_cast<std::uint64_t>(info.st_size));
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
    }
    return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);
}

Status ReadOnlyFile::read_exact(std::uint64_t offset, char* out, std::size_t count) const {
    while (count > 0) {
        // pread may return fewer bytes than asked, so the loop advances by what it got. On EINTR
        // it retries at the same offset.
        ssize_t n = ::pread(fd_, out, count, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return make_error(system_error_text(errno));
        }
        // A return of 0 means the file ended before count bytes were read, for example a file that
        // became shorter than the size recorded at open.
        if (n == 0) return make_error(kEarlyEndOfFile);
        out += n;
        offset += static_cast<std::uint64_t>(n);
        count -= static_cast<std::size_t>(n);
    }
    return {};
}

Result<std::string> read_file_bytes(const std::filesystem::path& path, std::uint64_t max_bytes) {
    auto file = ReadOnlyFile::open(path);
    if (!file) return make_error(file.error());
    // The size checked is the one taken at open. A 2000-byte file with max_bytes 1024 is refused
    // before any byte is read.
    if (file->size() > max_bytes) return make_error(fmt::format("the file is larger than {} bytes", max_bytes));
    // An empty file gives an empty string, and read_exact with count 0 succeeds at once.
    std::string bytes(static_cast<std::size_t>(file->size()), '\0');
    Status read = file->read_exact(0, bytes.data(), bytes.size());
    if (!read) return make_error(read.error());
    return bytes;
}

}  // namespace tarvo
