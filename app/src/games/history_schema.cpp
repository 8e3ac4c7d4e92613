#include "games/history_schema.h"

#include <limits>

#include <sqlite3.h>

#include "settings/database.h"

namespace tarvo {

namespace {

// The base tables; later columns arrive through the ALTER steps below.
// games_tag_started serves the statistics, which select by the user's tag
// (compared without ASCII case) and order or bound by start time;
// games_race_record holds everything the per-race record reads, so that query
// never touches the table however long the history grows.
constexpr const char* kCreateTables = R"sql(
CREATE TABLE IF NOT EXISTS games (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    started_at INTEGER NOT NULL,
    ended_at INTEGER,
    my_tag TEXT NOT NULL,
    my_race INTEGER NOT NULL,
    opponent TEXT NOT NULL,
    opponent_race INTEGER NOT NULL,
    mode TEXT NOT NULL,
    result TEXT
);
CREATE INDEX IF NOT EXISTS games_started_at ON games (started_at);
CREATE TABLE IF NOT EXISTS game_players (
    game_id INTEGER NOT NULL,
    name TEXT NOT NULL,
    race INTEGER NOT NULL,
    team INTEGER NOT NULL,
    color INTEGER NOT NULL,
    is_ai INTEGER NOT NULL,
    PRIMARY KEY (game_id, color)
);
CREATE INDEX IF NOT EXISTS game_players_name ON game_players (name);
CREATE INDEX IF NOT EXISTS games_tag_started ON games (my_tag COLLATE NOCASE, started_at);
CREATE INDEX IF NOT EXISTS games_race_record ON games (my_tag COLLATE NOCASE, opponent_race, result, ended_at)
    WHERE ended_at IS NOT NULL AND result IN ('win','loss');
)sql";

constexpr const char* kMigrations[] = {
    "ALTER TABLE games ADD COLUMN match_id TEXT",
    "ALTER TABLE games ADD COLUMN realm TEXT",
    "ALTER TABLE games ADD COLUMN mmr REAL",
    "ALTER TABLE games ADD COLUMN mmr_gain REAL",
};

bool read_i64(const SQLite::Column& column, int64_t& out) {
    if (column.getType() != SQLITE_INTEGER) return false;
    out = column.getInt64();
    return true;
}

bool read_u32(const SQLite::Column& column, uint32_t& out) {
    int64_t value = 0;
    if (!read_i64(column, value)) return false;
    if (value < 0 || value > int64_t{std::numeric_limits<uint32_t>::max()}) return false;
    out = static_cast<uint32_t>(value);
    return true;
}

bool read_text(const SQLite::Column& column, std::string& out) {
    if (column.getType() != SQLITE_TEXT) return false;
    out = column.getString();
    return true;
}

template <class T, class Reader>
bool read_optional(const SQLite::Column& column, std::optional<T>& out, Reader reader) {
    if (column.getType() == SQLITE_NULL) {
        out.reset();
        return true;
    }
    T value{};
    if (!reader(column, value)) return false;
    out = std::move(value);
    return true;
}

}  // namespace

bool games_ensure_schema(SQLite::Database& db) {
    if (db.tryExec(kCreateTables) != SQLITE_OK) return false;
    // On an existing database these fail with "duplicate column"; that is expected.
    for (const char* migration : kMigrations) db.tryExec(migration);
    return true;
}

// Each operation opens its own connection, whose page cache starts empty; with
// the file mapped, its pages are read straight from the system's cache.
constexpr const char* kMapFile = "PRAGMA mmap_size=268435456";

std::unique_ptr<SQLite::Database> open_history(const std::string& path) {
    auto db = open_database(path);
    if (!db || !games_ensure_schema(*db)) return nullptr;
    db->tryExec(kMapFile);  // without it the reads are only slower
    return db;
}

std::optional<GameRow> game_row_mapper(const SQLite::Statement& query) {
    GameRow row;
    bool ok = read_i64(query.getColumn(0), row.id) && read_i64(query.getColumn(1), row.started_at) &&
              read_optional(query.getColumn(2), row.ended_at, read_i64) && read_text(query.getColumn(3), row.my_tag) &&
              read_u32(query.getColumn(4), row.my_race) && read_text(query.getColumn(5), row.opponent) &&
              read_u32(query.getColumn(6), row.opponent_race) && read_text(query.getColumn(7), row.mode) &&
              read_optional(query.getColumn(8), row.result, read_text) &&
              read_optional(query.getColumn(9), row.realm, read_text) &&
              read_optional(query.getColumn(10), row.match_id, read_text);
    if (!ok) return std::nullopt;
    return row;
}

}  // namespace tarvo
