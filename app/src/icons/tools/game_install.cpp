/*
 * Locates the installed game, trying the running client's path before the usual folders named by
 * WINEPREFIX and HOME, and builds the process-wide names and icons from it, failing with
 * kNoInstallFound when no install turns up.
 */
#include "icons/tools/game_install.h"

#include <cstdlib>

#include "icons/install_folder.h"
#include "icons/names_icons_builder.h"
#include "mem/mod/game_client.h"

namespace tarvo {

std::optional<std::filesystem::path> find_install() {
    std::optional<std::filesystem::path> running;
    if (auto path = running_game_path()) running = *path;
    return find_install_from(running, usual_install_folders(std::getenv("WINEPREFIX"), std::getenv("HOME")));
}

Result<GameIcons> build_names_and_icons() {
    auto install = find_install();
    if (!install) return make_error(kNoInstallFound);
    return build_names_and_icons(*install, process_object_names());
}

}  // namespace tarvo
