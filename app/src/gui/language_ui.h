// Choosing the interface language: the first-run picker, which fills the
// central panel until a language is stored, and the language row of the main
// panel. Both save the settings at once, while still holding their lock.
#pragma once

#include <string>

#include "common/guarded.h"
#include "gui/gui_app.h"
#include "gui/translations/lang.h"
#include "settings/app_settings.h"
#include "settings/settings_keeper.h"

namespace tarvo {

// The product name, one button per language (each in its own language) and
// the hint in the current language. A click stores and saves the language and
// ends the first run; the main panel follows from the next frame on.
void language_picker_ui(GuiApp& app);

// Label and combo "language"; a different language picked is stored and
// saved. True when it changed.
bool language_row_ui(Lang current, const Shared<AppSettings>& settings, SettingsKeeper& store);

// The four languages as entries of the combo's popup, each by its own name.
// True when `lang` changed.
bool language_combo_items_ui(Lang& lang);

}  // namespace tarvo
