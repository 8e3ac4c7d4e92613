// Where the game is installed: the folder holding ".build.info", found above
// the running client's executable or in the usual install folders.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace tarvo {

// A folder to search from; the walk up never goes above `top` (a drive root).
struct InstallSearchStart {
    std::filesystem::path start;
    std::optional<std::filesystem::path> top;
};

// The usual install folders inside the Wine prefix ($WINEPREFIX, else
// ~/.wine): "Program Files (x86)\Warcraft III", then "Program Files\Warcraft III"
// on its drive C. Either argument may be null (unset).
std::vector<InstallSearchStart> usual_install_folders(const char* wine_prefix, const char* home);

// The first of up to six paths (the start, its parent, that folder's parent...)
// that holds a regular file ".build.info".
std::optional<std::filesystem::path> install_above(const InstallSearchStart& search);

// The install above the running client's executable, else above the usual folders.
std::optional<std::filesystem::path> find_install_from(const std::optional<std::filesystem::path>& running_exe,
                                                       const std::vector<InstallSearchStart>& usual);

}  // namespace tarvo
