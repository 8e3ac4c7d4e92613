/*
 * Loads the game's names and icons on a detached "icons" thread. It does one build, prints one
 * status line made by icon_preload_line, and then passes set_icon_set the icons or, for a failed
 * build, nothing.
 */
#include "main/icon_preload.h"

#include <fmt/format.h>

#include "common/standard_streams.h"
#include "common/threads.h"
#include "icons/names_icons_builder.h"
#include "icons/tools/game_install.h"

namespace tarvo {

void spawn_icon_preload_thread() { spawn_detached_thread("icons", icon_preload_thread); }

void icon_preload_thread() {
    Result<GameIcons> build = build_names_and_icons();
    write_stdout(icon_preload_line(build, loaded_object_names()));
    std::optional<GameIcons> icons;
    if (build) icons = std::move(build).value();
    set_icon_set(std::move(icons));
}

std::string icon_preload_line(const Result<GameIcons>& build, const ObjectNames* names) {
    // A failed build with error text E prints "icons: none — E".
    if (!build) return fmt::format("icons: none \u2014 {}\n", build.error());
    return fmt::format("icons: {} and {} names from {}\n", build->icons.size(), name_count(names), build->install);
}

}  // namespace tarvo
