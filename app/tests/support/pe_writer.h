// Builds small PE (Windows executable) files for tests: headers, one resource
// section and, when asked, a version resource.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/pe_image.h"

namespace tarvo::test {

struct PeImageOptions {
    std::optional<platform::FileVersion> version = platform::FileVersion{1, 36, 2, 21179};
    // The file is padded to this length, so mapping the whole file covers the
    // image; at least 0x2000 (the header page and the resource page).
    std::uint32_t size_of_image = 0x4000;
    bool pe32_plus = true;  // false: the 32-bit format
};

// Section alignment and file alignment are both one page, so an RVA is also
// the file offset.
inline constexpr std::uint32_t kPeResourceRva = 0x1000;
// Where the version block (VS_VERSIONINFO) starts, for tests that damage it.
inline constexpr std::uint32_t kPeVersionBlockOffset = kPeResourceRva + 0x58;

std::vector<std::uint8_t> build_pe_image(const PeImageOptions& options = {});

// Writes bytes to a file, replacing it; throws std::runtime_error on failure.
void write_binary_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace tarvo::test
