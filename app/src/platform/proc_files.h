// Reading the small text files under /proc.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tarvo::platform {

// The file's bytes, at most `max_bytes` of them; none when it cannot be opened or read.
std::optional<std::string> read_proc_file(const std::string& path, std::size_t max_bytes);

}  // namespace tarvo::platform
