// The main panel: what the central area shows once a language is chosen.
// Top to bottom: the title, the store's status line when there is one, the
// preset and its overlay address, the match running now, the battle tag, the
// update feed, and the overlay elements with the language and observer-mode
// rows above them. The two shared records are locked one at a time and only
// for a step; every edit is saved in the frame that makes it.
#pragma once

#include <string>

#include "common/guarded.h"
#include "gui/gui_app.h"
#include "settings/app_settings.h"
#include "settings/settings_keeper.h"

namespace tarvo {

void main_window_ui(GuiApp& app);

// The check box of the observer-mode option with its hover text; a change is
// stored and saved. True when it changed.
bool observer_mode_row_ui(const Shared<AppSettings>& settings, SettingsKeeper& store, Lang lang);

}  // namespace tarvo
