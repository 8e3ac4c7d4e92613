// Floating windows that stay inside the main window: placed first where the
// caller wants them, then wherever the user leaves them, but moved back in
// whenever the main window shrinks past them or they are dragged out, and
// never larger than the main window.
#pragma once

#include <imgui.h>

namespace tarvo {

// Call right before Begin of the window titled `title` (the ID part after
// "###" is what counts). `first_pos` and `first_size` apply when the window
// appears for the first time.
void keep_next_window_inside(const char* title, ImVec2 first_pos, ImVec2 first_size);

}  // namespace tarvo
