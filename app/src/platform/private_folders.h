// Making a per-user folder that a new account may not have yet.
#pragma once

#include <filesystem>

#include "common/result.h"

namespace tarvo {

// Makes the folder and every missing folder above it, each with mode 0700
// (less what the umask takes away), as the platform's rule for per-user
// folders asks; folders already there are left as they are. With `below`
// (a folder that `folder` lies in), only the folders under it are made: it
// and the folders above it must be there already. The error is the system's
// text alone ("Permission denied"); a path through a file is "Not a
// directory"; a folder that must be there is "\"...\" does not exist"; a
// link that leads nowhere is "\"...\" is a link to \"...\", which does not
// exist".
Status make_private_folders(const std::filesystem::path& folder, const std::filesystem::path& below = {});

}  // namespace tarvo
