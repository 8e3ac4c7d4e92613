// Opening the user's image and sound files for the media routes. A file is
// sent from its descriptor in bounded pieces, never read whole into memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tarvo {

// Larger files are refused.
inline constexpr std::uint64_t kMaxMediaFileBytes = 64u * 1024 * 1024;

// An open regular file and its size when it was opened; closes the descriptor
// unless it was released.
class MediaFile {
public:
    MediaFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    MediaFile(MediaFile&& other) noexcept;
    MediaFile& operator=(MediaFile&& other) noexcept;
    MediaFile(const MediaFile&) = delete;
    MediaFile& operator=(const MediaFile&) = delete;
    ~MediaFile();

    int fd() const { return fd_; }
    std::uint64_t size() const { return size_; }
    // Hands the descriptor to the caller, who closes it.
    int release();
    // Up to `max` bytes from `position` into `buffer`: how many were read (0
    // past the end of the file), none on a read error.
    std::optional<std::size_t> read_at(std::uint64_t position, char* buffer, std::size_t max) const;

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// The file, when `path` names a regular file (after following links) of at
// most `max_bytes`; none for anything else: missing, a folder, a device or
// pipe, no access, too large. A relative path starts at the working directory.
std::optional<MediaFile> open_media_file(const std::string& path, std::uint64_t max_bytes = kMaxMediaFileBytes);

}  // namespace tarvo
