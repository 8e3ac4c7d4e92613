// The database file "tarvo.db" and the connection every store operation opens.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <SQLiteCpp/Database.h>

#include "common/result.h"

namespace tarvo {

struct StoreLocation {
    std::string db_path;
    // The folder of the store when the program makes it on a new account: the
    // platform's per-user data folder. None for a folder named by TARVO_HOME
    // or APPDATA and for the current directory, which are never made.
    std::optional<std::string> folder_to_make;
};

// TARVO_HOME (an empty value included), else the application-data folder, else
// the current directory, joined with "tarvo.db". Touches nothing on disk.
StoreLocation store_location();

// The path of store_location().
std::string database_path();

// Opens a connection for one operation: read-write, created when missing,
// extended result codes, 5000 ms busy timeout. The path is always a plain file
// name (never a URI). A store that opens but cannot be read so (one in
// write-ahead-log mode in a folder the user cannot write) is opened for
// reading only, its writes failing. None when the file cannot be opened.
std::unique_ptr<SQLite::Database> open_database(const std::string& path);

// The same, with SQLite's reason when the file cannot be opened.
Result<std::unique_ptr<SQLite::Database>> try_open_database(const std::string& path);

// For a connection that saves often (the settings, on every frame of a slider
// drag): the write-ahead log with NORMAL syncing, so a commit does not wait for
// the disk and still survives a killed process; the log is not folded back
// into the file on every close (bound_write_ahead_log keeps it small). Failures
// leave the connection as it was.
void prepare_frequent_writes(SQLite::Database& db);

// Folds the write-ahead log back into the file and truncates it once it has
// grown past 1 MiB. Connections that skip the checkpoint on close never reset
// the log by themselves: each one starts by recovering the whole log and
// commits once, so the log would grow with every save and every open would
// read it all. Call after a commit; a busy or failed checkpoint is left to
// the next call.
void bound_write_ahead_log(SQLite::Database& db);

// The battle tag of profile row 0; the empty text when there is none.
std::string profile_load(const std::string& path);

// Stores the tag in profile row 0. Failures are silent.
void profile_save(const std::string& path, const std::string& battle_tag);

}  // namespace tarvo
