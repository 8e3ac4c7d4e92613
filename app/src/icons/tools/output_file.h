// Files the commands write at the user's request.
#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace tarvo {

// Creates or replaces the file with exactly these bytes. The error is the
// system's text alone; callers put the file name in front of it.
Status write_output_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tarvo
