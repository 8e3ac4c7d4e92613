// The desktop window: a GLFW window with an OpenGL 3 renderer, drawn with
// Dear ImGui on the calling (main) thread.
#pragma once

#include <functional>

#include "gui/gui_app.h"

namespace tarvo {

// Builds the window record; called once, on the window thread, after the
// window opened and before its first frame.
using AppFactory = std::function<GuiApp()>;

// Opens the window ("tarvo", 1000 x 660, at least 640 x 480), builds the
// record with `create_app` and draws frames until the window is closed, then
// returns. A window that cannot start is fatal ("failed to start the window: "
// and the toolkit's error).
void run_gui(const AppFactory& create_app);

}  // namespace tarvo
