// Read-only access to a named shared-memory object (POSIX shm_open).
//
// The object is read with pread on its descriptor, never mapped: a writer that
// shrinks the object while it is read, or a tmpfs too small to back the
// object's holes, then gives a short read instead of ending the process with
// SIGBUS, and reading a hole allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tarvo::platform {

class SharedMemoryFile {
public:
    SharedMemoryFile() = default;
    SharedMemoryFile(const SharedMemoryFile&) = delete;
    SharedMemoryFile& operator=(const SharedMemoryFile&) = delete;
    ~SharedMemoryFile();

    // `name` is the object's name without the leading '/'. 0 on success, else
    // kErrorNotFound, kErrorAccessDenied or the errno of the failure.
    int open(std::string_view name);
    // The object's size as it is now; 0 on success, else the errno of the failure.
    int size(std::uint64_t& bytes) const;
    // Reads up to out.size() bytes at `offset`: the count read, fewer at the
    // object's end (or where it ended while this read), 0 on a failure.
    std::size_t read(std::uint64_t offset, std::span<std::uint8_t> out) const;

private:
    int fd_ = -1;
};

}  // namespace tarvo::platform
