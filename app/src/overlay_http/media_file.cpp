/*
 * Owns one file descriptor: moves hand it over and leave -1 behind, so only one object ever closes
 * it. open_media_file checks the opened file's type and size before handing it out.
 */
#include "overlay_http/media_file.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo {

MediaFile::MediaFile(MediaFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

// The self-move check keeps the descriptor from being closed and then taken over by the same
// object.
MediaFile& MediaFile::operator=(MediaFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
    }
    return *this;
}

MediaFile::~MediaFile() {
    if (fd_ >= 0) ::close(fd_);
}

int MediaFile::release() { return std::exchange(fd_, -1); }

std::optional<std::size_t> MediaFile::read_at(std::uint64_t position, char* buffer, std::size_t max) const {
    for (;;) {
        // pread leaves the descriptor's offset untouched, so reads at different positions do not
        // disturb each other; a read cut short by a signal is tried again.
        ssize_t got = ::pread(fd_, buffer, max, static_cast<off_t>(position));
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return std::nullopt;
    }
}

std::optional<MediaFile> open_media_file(const std::string& path, std::uint64_t max_bytes) {
    // Non-blocking, so that opening a pipe that nobody writes does not hang;
    // the type is checked on the opened file, not on the path.
    MediaFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK), 0);
    if (file.fd() < 0) return std::nullopt;
    struct stat info {};
    // On any refusal from here on, the local file closes the descriptor as it goes out of scope.
    if (::fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > max_bytes) return std::nullopt;
    // release leaves file at -1, so its destructor closes nothing while the new object owns the
    // descriptor.
    return MediaFile(file.release(), static_cast<std::uint64_t>(info.st_size));
}

}  // namespace tarvo
