// The two tables of the settings store on an open connection: the schema, the
// key/value options and the element rows of the first preset.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "common/result.h"
#include "settings/database.h"
#include "settings/element_settings.h"

namespace tarvo {

// Creates `settings` and `app_options` when missing and adds the later columns
// of `settings` with their defaults. False only when the tables cannot be
// created.
bool settings_ensure_schema(SQLite::Database& db);

// The same, with the failure when the tables cannot be created; none when they
// are there.
std::optional<StoreFailure> settings_make_schema(SQLite::Database& db);

// The stored text of an option; none when there is no row, the value is not
// text, or the read fails.
std::optional<std::string> app_option_get(SQLite::Database& db, std::string_view key);
Status app_option_set(SQLite::Database& db, std::string_view key, std::string_view value);

// The element select and the element write, both over the same 25 columns.
extern const char* const kElementSelectSql;
extern const char* const kElementWriteSql;

// Reads the current row of the element select; fails on a column of the
// wrong type, a NULL or an integer out of range.
Result<std::pair<std::string, ElementSettings>> settings_row_mapper(SQLite::Statement& row);

// Binds one element to the element write (prepared from kElementWriteSql).
void bind_element_row(SQLite::Statement& write, const std::string& id, const ElementSettings& element);

// One "settings: " line on standard error.
void log_settings_failure(std::string_view reason);

}  // namespace tarvo
