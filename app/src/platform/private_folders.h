// Making a per-user folder that a new account may not have yet.
#pragma once

#include <filesystem>

#include "common/result.h"

namespace tarvo {

// Makes the folder and every missing folder above it, each with mode 0700
// (less what the umask takes away), as the platform's rule for per-user
// folders asks; folders already there are left as they are. The error is the
// system's text alone ("Permission denied"); a path through a file is "Not a
// directory".
Status make_private_folders(const std::filesystem::path& folder);

}  // namespace tarvo
