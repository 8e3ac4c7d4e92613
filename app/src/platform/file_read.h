// Read-only access to files: the game storage's, the system fonts, the
// probes' inputs. Files are opened for reading only, so a running game that
// writes them is never blocked, and a whole file is read only up to a bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/result.h"

namespace tarvo {

// The platform's text for an errno value ("No such file or directory").
std::string system_error_text(int error_number);

// The whole file, refused when it holds more than `max_bytes`. The error is the
// system's text alone; callers put the path in front of it.
Result<std::string> read_file_bytes(const std::filesystem::path& path, std::uint64_t max_bytes);

// An open file read at explicit offsets; closed when destroyed.
class ReadOnlyFile {
public:
    // The error is the system's text alone.
    static Result<ReadOnlyFile> open(const std::filesystem::path& path);

    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile();

    std::uint64_t size() const { return size_; }

    // Exactly `count` bytes at `offset`; an end of file before them is an error.
    Status read_exact(std::uint64_t offset, char* out, std::size_t count) const;

private:
    ReadOnlyFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// The error text of a path that names a pipe, device or socket.
inline constexpr const char* kNotARegularFile = "not a regular file";

// The error text of a read that met the end of the file too early.
inline constexpr const char* kEarlyEndOfFile = "unexpected end of file";

}  // namespace tarvo
