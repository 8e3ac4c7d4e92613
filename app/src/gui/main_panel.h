// The main panel: what the central area shows once a language is chosen.
#pragma once

#include "gui/gui_app.h"

namespace tarvo {

// For now the title and the language row; the live match, the battle tag, the
// presets and the overlay elements take their places here as they come.
void main_window_ui(GuiApp& app);

}  // namespace tarvo
