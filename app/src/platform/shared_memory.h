// Read-only access to a named shared-memory object (POSIX shm_open).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarvo::platform {

// Opened in two steps, as the reader reports them apart: open the name, then
// map the whole object. Both return 0 on success, else kErrorNotFound,
// kErrorAccessDenied or the errno of the failure. The destructor unmaps and closes.
class SharedMemoryView {
public:
    SharedMemoryView() = default;
    SharedMemoryView(const SharedMemoryView&) = delete;
    SharedMemoryView& operator=(const SharedMemoryView&) = delete;
    ~SharedMemoryView();

    // `name` is the object's name without the leading '/'.
    int open(std::string_view name);
    int map();

    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

private:
    int fd_ = -1;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace tarvo::platform
