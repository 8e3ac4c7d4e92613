// Bounds-checked readers of the PE (Windows executable) format: the image
// size from a header in memory and the file version from the version
// resource of a file. Both inputs are untrusted: every offset and count is
// checked against the bytes that are there.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace tarvo::platform {

// The four 16-bit parts of a file version: major.minor.build.revision.
struct FileVersion {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t build = 0;
    std::uint16_t revision = 0;

    bool operator==(const FileVersion&) const = default;
};

// SizeOfImage of a PE header (the first bytes of a loaded image or of a file).
std::optional<std::uint32_t> pe_size_of_image(std::span<const std::uint8_t> header);

// Fills `out` with the bytes at `offset`; false when they are not all there.
using ReadAt = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;

// The file version of the fixed part of the version resource; none when the
// file has no well-formed version resource.
std::optional<FileVersion> parse_file_version(const ReadAt& read_at);
std::optional<FileVersion> parse_file_version(std::span<const std::uint8_t> file);
std::optional<FileVersion> read_file_version(const std::string& path);

}  // namespace tarvo::platform
