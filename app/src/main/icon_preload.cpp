#include "main/icon_preload.h"

#include "common/threads.h"

namespace tarvo {

void spawn_icon_preload_thread() { spawn_detached_thread("icons", icon_preload_thread); }

// The game storage reader is not part of this build yet: nothing to load.
void icon_preload_thread() {}

}  // namespace tarvo
