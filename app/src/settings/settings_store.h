// Loading and saving the shared settings record. The first preset's elements
// live as rows of the table `settings`; everything else, the other presets
// among them, as texts in `app_options`.
#pragma once

#include <string>

#include "settings/app_settings.h"

namespace tarvo {

// Builds the record from the store; whatever cannot be read keeps its default.
// An unnamed first preset is named after the loaded language.
AppSettings settings_load(const std::string& path);

// Writes the whole record in one transaction. Failures are not returned; they
// are written as one "settings: " line on standard error.
void settings_save(const AppSettings& settings, const std::string& path);

// Whether an interface language has ever been stored.
bool language_chosen(const std::string& path);

}  // namespace tarvo
