// The `games` and `game_players` tables, and the connection every history
// operation opens for itself.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "common/result.h"
#include "games/history_records.h"

namespace tarvo {

// The columns every GameRow query selects, in game_row_mapper's order.
inline constexpr const char* kGameColumns =
    "id, started_at, ended_at, my_tag, my_race, opponent, opponent_race, mode, result, realm, match_id";

// Creates the tables when missing and adds the columns of later versions;
// true when the tables exist afterwards. The indexes are created one by one
// after that: one that cannot be made is reported once per run with a
// "games: " line on standard error and costs nothing but speed. Last comes
// the player filter's table of names (history_names.h), built when missing;
// without it the filter scans every match, so a failure there is silent.
bool games_ensure_schema(SQLite::Database& db);

// A connection with the schema in place; none when either step fails.
std::unique_ptr<SQLite::Database> open_history(const std::string& path);

// The same for callers that must tell a store that cannot be read from an
// empty one: the reason (SQLite's, or that the file is empty) on failure.
Result<std::unique_ptr<SQLite::Database>> open_history_checked(const std::string& path);

// The current row of a statement that selected kGameColumns; the reason when
// a column holds a value of another type or a race outside the u32 range.
Result<GameRow> game_row_mapper(const SQLite::Statement& query);

}  // namespace tarvo
