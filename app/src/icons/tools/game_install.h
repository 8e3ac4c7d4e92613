// The installed game as the program finds it: above the running client's
// executable, else in the usual folders of the Wine prefix.
#pragma once

#include <filesystem>
#include <optional>

#include "common/result.h"
#include "icons/icon_set.h"

namespace tarvo {

std::optional<std::filesystem::path> find_install();

// The build of the process-wide names and the icons from the installed game.
Result<GameIcons> build_names_and_icons();

// The error when no install is found.
inline constexpr const char* kNoInstallFound = "no Warcraft III install found";

}  // namespace tarvo
