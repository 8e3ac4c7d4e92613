// Handing an address to the desktop's opener (the system's web browser for a
// web address).
#pragma once

#include <string>

namespace tarvo {

// Starts "xdg-open" (searched on PATH) with the address as its only argument,
// without a shell, and returns at once; a detached thread reaps it. A start
// that fails, or an opener that ends with an error, gives one "gui: " line on
// standard error.
void open_with_desktop(const std::string& address);

}  // namespace tarvo
