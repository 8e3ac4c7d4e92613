// The `games` and `game_players` tables, and the connection every history
// operation opens for itself.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "common/result.h"
#include "games/history_records.h"
#include "settings/database.h"

namespace tarvo {

// The columns every GameRow query selects, in game_row_mapper's order.
inline constexpr const char* kGameColumns =
    "id, started_at, ended_at, my_tag, my_race, opponent, opponent_race, mode, result, realm, match_id";

// Creates the tables when missing and adds the columns of later versions
// that are missing; true when the tables and every column exist afterwards.
// On false the connection's last error is why (a lock held elsewhere, a file
// that cannot be written): the write that needs a column then fails as that,
// never as a missing column. The indexes are created one by one after that:
// one that cannot be made for good is reported once per run with a "games: "
// line on standard error and costs nothing but speed (one that met a lock is
// made by a later open). Last comes the player filter's table of names
// (history_names.h), built when missing; without it the filter scans every
// match, so a failure there is silent.
bool games_ensure_schema(SQLite::Database& db);

// For the operations that write: a connection with the schema in place
// (open_store_to_write), or why there is none.
StoreConnection open_history_to_write(const std::string& path, std::chrono::milliseconds busy_timeout);

// For the operations that only read, which must tell a store that cannot be
// read from one without matches: the failure when the store cannot be
// opened. Reading needs no free space (open_store_to_read); a schema step that
// fails is no failure while the tables are there. A store that holds no
// history and cannot be given its tables now (an empty file on a full disk)
// is `empty_history`: it lists as a store without matches. An empty file is
// an empty store, as a missing one is.
StoreConnection open_history_to_read(const std::string& path, std::chrono::milliseconds busy_timeout);

// The current row of a statement that selected kGameColumns; the reason when
// a column holds a value of another type or a race outside the u32 range.
Result<GameRow> game_row_mapper(const SQLite::Statement& query);

}  // namespace tarvo
