/*
 * Opens a POSIX shared-memory object read-only by name and reads it with pread on its descriptor.
 * open must succeed before size or read use fd_, and the destructor closes it.
 */
#include "platform/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/os_error.h"

namespace tarvo::platform {

SharedMemoryFile::~SharedMemoryFile() {
    if (fd_ >= 0) ::close(fd_);
}

int SharedMemoryFile::open(std::string_view name) {
    // The name must be one component, since it is sent to shm_open with a single leading '/'.
    if (name.empty() || name.find('/') != std::string_view::npos) return kErrorNotFound;
    std::string path = "/" + std::string(name);
    fd_ = ::shm_open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    return fd_ < 0 ? error_code_from_errno(errno) : 0;
}

int SharedMemoryFile::size(std::uint64_t& bytes) const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return error_code_from_errno(errno);
    // A negative st_size is reported as 0.
    bytes = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    return 0;
}

std::size_t SharedMemoryFile::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        // An interrupted read is retried; end of object or an error stops the loop and returns
        // what was read.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace tarvo::platform
