// Loading and saving the shared settings record. The first preset's elements
// live as rows of the table `settings`; everything else, the other presets
// among them, as texts in `app_options`.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "settings/app_settings.h"
#include "settings/database.h"

namespace tarvo {

// The record as the store holds it, and whether a language is stored.
struct StoredSettings {
    AppSettings settings;
    bool language_chosen = false;
};

// Builds the record from the store; whatever is not stored keeps its default,
// and an unnamed first preset is named after the loaded language. A store
// that is absent or empty gives the defaults (its tables are made when they
// can be). The failure is why a store that is there could not be read (a
// lock held past the busy timeout, a file that is not a database, an I/O
// error, "the disk is full"): nothing it holds may then be written over.
// Reading needs no free space: on a full disk a store in write-ahead-log mode
// is read as in a folder that cannot be written.
StoreResult<StoredSettings> settings_read(const std::string& path, std::chrono::milliseconds busy_timeout);

// settings_read's record, or the defaults (the first preset unnamed) with one
// "settings: " line on standard error when the store cannot be read.
AppSettings settings_load(const std::string& path);

// Writes the whole record in one transaction; none when it landed whole. The
// failure is why nothing was stored (a store the user cannot write among
// them), or "save incomplete: " and the first statement that failed in a save
// that stored the rest, which may pass: the next save tries them again.
std::optional<StoreFailure> settings_write(const AppSettings& settings, const std::string& path,
                                           std::chrono::milliseconds busy_timeout);

// settings_write with its failure written as one "settings: " line on
// standard error.
void settings_save(const AppSettings& settings, const std::string& path);

// Whether an interface language has ever been stored.
bool language_chosen(const std::string& path);

}  // namespace tarvo
