#include "platform/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.h"

namespace tarvo::platform {

SharedMemoryView::~SharedMemoryView() {
    if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
    if (fd_ >= 0) ::close(fd_);
}

int SharedMemoryView::open(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos) return kErrorNotFound;
    std::string path = "/" + std::string(name);
    fd_ = ::shm_open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    return fd_ < 0 ? error_code_from_errno(errno) : 0;
}

int SharedMemoryView::map() {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return error_code_from_errno(errno);
    if (info.st_size <= 0) return EINVAL;  // nothing to map
    auto size = static_cast<std::size_t>(info.st_size);
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd_, 0);
    if (data == MAP_FAILED) return error_code_from_errno(errno);
    data_ = static_cast<const std::uint8_t*>(data);
    size_ = size;
    return 0;
}

}  // namespace tarvo::platform
