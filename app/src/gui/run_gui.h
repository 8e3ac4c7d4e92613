// The desktop window.
#pragma once

namespace tarvo {

// Opens the window on the calling (main) thread and returns when it is closed.
void run_gui();

}  // namespace tarvo
