// Reading the user's image and sound files for the media routes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tarvo {

// Larger files are refused rather than read into memory.
inline constexpr std::size_t kMaxMediaFileBytes = 64u * 1024 * 1024;

// The whole file, when `path` names a regular file (after following links) of
// at most `max_bytes`; none for anything else: missing, a folder, a device or
// pipe, no access, too large. A relative path starts at the working directory.
std::optional<std::string> read_media_file(const std::string& path, std::size_t max_bytes = kMaxMediaFileBytes);

}  // namespace tarvo
