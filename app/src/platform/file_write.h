// Writing a whole file in one call, for the files that probes leave behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "common/result.h"

namespace tarvo {

// Creates or replaces the file with exactly these bytes, in one write. The
// error is the system's text alone ("Permission denied"); a write that stops
// short is an error too.
Status write_whole_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace tarvo
