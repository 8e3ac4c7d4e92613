// The thread that loads game names and icons beside the window.
#pragma once

#include <string>

#include "common/result.h"
#include "icons/icon_set.h"
#include "icons/object_names.h"

namespace tarvo {

// Starts icon_preload_thread on a detached thread; a thread that cannot start
// is fatal ("failed to spawn thread: ...").
void spawn_icon_preload_thread();

// Builds the game's names and icons once, prints one "icons: " line and stores
// the icons (or nothing for a failed build) unless some are stored already.
void icon_preload_thread();

// The line the thread prints for a build's outcome, line end included.
std::string icon_preload_line(const Result<GameIcons>& build, const ObjectNames* names);

}  // namespace tarvo
