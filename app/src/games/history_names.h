// The distinct player names of the history, which the player filter searches
// first: a substring filter then reads one small table instead of every match
// and lineup, and finds the matches of the names it hits through indexes.
//
// Triggers on `games` and `game_players` keep the table holding every
// my_tag, opponent and lineup name, whoever writes those tables. A name may
// outlive its last use (a row edited, replaced in place or deleted by another
// writer), which only costs a lookup that finds nothing; `game_delete`
// removes the names that it leaves unused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

namespace tarvo {

// Builds the names table, its triggers and the opponent index when any of
// them is missing (an older store), filling the table from the rows there.
// False when that cannot be done, as on a store that cannot be written: the
// filter then scans the matches, which is slower and gives the same rows.
bool history_names_ensure(SQLite::Database& db);

// Whether the table and everything that keeps it up to date are in place.
bool history_names_ready(SQLite::Database& db);

// A name as stored, type included (a store written by another tool may hold
// numbers or blobs), so that it compares equal to the column it came from.
struct NameValue {
    int type = SQLITE_TEXT;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT or SQLITE_BLOB
    int64_t integer = 0;
    double real = 0;
    std::string bytes;  // text or blob
};
using NameValues = std::vector<NameValue>;

// The names that match `pattern` under LIKE, when there are few of them and
// they stand in few rows: then looking their matches up is quicker than
// scanning the history newest first until a page is full. None when the
// names are too common or the table is not ready.
std::optional<NameValues> few_names_like(SQLite::Database& db, const std::string& pattern);

// A condition on `games` that holds for the matches in which one of `count`
// names, bound from parameter 1 on, is the tag, the opponent or a lineup name.
std::string games_with_names(std::size_t count);

// Binds the names to parameters 1 to names.size().
void bind_names(SQLite::Statement& statement, const NameValues& names);

// The names a match uses, read before it is deleted, and afterwards the
// removal of those that no row uses any longer. Both throw SQLite errors.
NameValues history_names_of_game(SQLite::Database& db, int64_t id);
void history_names_forget_unused(SQLite::Database& db, const NameValues& names);

}  // namespace tarvo
