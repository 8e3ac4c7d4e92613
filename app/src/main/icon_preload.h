// The thread that loads game names and icons beside the window.
#pragma once

namespace tarvo {

// Starts icon_preload_thread on a detached thread; a thread that cannot start
// is fatal ("failed to spawn thread: ...").
void spawn_icon_preload_thread();

// Reads the game storage once and fills the name and icon caches.
void icon_preload_thread();

}  // namespace tarvo
