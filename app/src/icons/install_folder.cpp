/*
 * Finds the game install by walking up from a start folder until one holds a regular file
 * ".build.info". The running executable's folder is searched first, with no upper bound; then each
 * usual Wine folder, bounded by its drive_c. The first folder found wins.
 */
#include "icons/install_folder.h"

#include <string>
#include <system_error>

namespace tarvo {

namespace {

// At most six folders are tested per search, counting the start itself.
constexpr int kMaxWalk = 6;

}  // namespace

std::vector<InstallSearchStart> usual_install_folders(const char* wine_prefix, const char* home) {
    std::filesystem::path prefix;
    // A WINEPREFIX that is set but empty falls back to HOME's ".wine", like one that is unset.
    if (wine_prefix != nullptr && *wine_prefix != '\0') prefix = wine_prefix;
    else if (home != nullptr && *home != '\0') prefix = std::filesystem::path(home) / ".wine";
    else return {};
    std::filesystem::path drive = prefix / "drive_c";
    return {{drive / "Program Files (x86)" / "Warcraft III", drive},
            {drive / "Program Files" / "Warcraft III", drive}};
}

std::optional<std::filesystem::path> install_above(const InstallSearchStart& search) {
    std::filesystem::path path = search.start;
    for (int step = 0; step < kMaxWalk && !path.empty(); ++step) {
        std::error_code error;
        // With the error_code overload, a missing or unreadable folder does not throw; it counts
        // as not found and the walk goes on.
        if (std::filesystem::is_regular_file(path / ".build.info", error)) return path;
        // The top folder is itself tested before the walk stops there.
        if (search.top && path == *search.top) break;
        std::filesystem::path parent = path.parent_path();
        // A root is its own parent, so an unbounded walk ends there.
        if (parent == path) break;
        path = std::move(parent);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> find_install_from(const std::optional<std::filesystem::path>& running_exe,
                                                       const std::vector<InstallSearchStart>& usual) {
    if (running_exe) {
        if (auto found = install_above({*running_exe, std::nullopt})) return found;
    }
    for (const InstallSearchStart& search : usual) {
        if (auto found = install_above(search)) return found;
    }
    return std::nullopt;
}

}  // namespace tarvo
