// The line that says why the store does not hold what the window shows: the
// settings could not be read, or the last change is not saved yet. Drawn at
// the top of the main panel and under the language picker; nothing is drawn
// while all is well.
#pragma once

#include <imgui.h>

#include "gui/gui_app.h"

namespace tarvo {

// The colour of the line: a warning, apart from the accent of the titles.
inline constexpr ImU32 kStoreWarningColor = IM_COL32(240, 110, 90, 255);

void store_status_ui(const GuiApp& app);

// The window's step for the store: the retry of a read or a save that is
// due. A store read at last replaces the settings and the tag, and ends the
// first run when it holds a language; the next frame fits the window's state
// to the record (fit_to_settings).
void keep_store_step(GuiApp& app);

}  // namespace tarvo
