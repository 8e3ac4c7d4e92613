// Loading and saving the shared settings record. The first preset's elements
// live as rows of the table `settings`; everything else, the other presets
// among them, as texts in `app_options`.
#pragma once

#include <functional>
#include <string>

#include "common/guarded.h"
#include "settings/app_settings.h"

namespace tarvo {

// Builds the record from the store; whatever cannot be read keeps its default.
// An unnamed first preset is named after the loaded language.
AppSettings settings_load(const std::string& path);

// Writes the whole record in one transaction. Failures are not returned; they
// are written as one "settings: " line on standard error.
void settings_save(const AppSettings& settings, const std::string& path);

// Runs `edit` on the shared record under its lock and, when it reports a
// change, saves a copy of the edited record after the lock is released: the
// overlay requests and the other threads that read the record wait for the
// edit and the copy, never for the store. Called by the window thread only,
// so the saves follow one another in the order of their edits and a save
// never overwrites a newer one. True when the edit reported a change.
bool edit_settings_and_save(Guarded<AppSettings>& settings, const std::string& path,
                            const std::function<bool(AppSettings&)>& edit);

// Whether an interface language has ever been stored.
bool language_chosen(const std::string& path);

}  // namespace tarvo
