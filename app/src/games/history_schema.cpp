#include "games/history_schema.h"

#include <atomic>
#include <iterator>
#include <limits>

#include <sqlite3.h>

#include "common/standard_streams.h"
#include "games/history_names.h"
#include "settings/database.h"

namespace tarvo {

namespace {

// The base tables; later columns arrive through the ALTER steps below.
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
CREATE TABLE IF NOT EXISTS game_players (
    game_id INTEGER NOT NULL,
    name TEXT NOT NULL,
    race INTEGER NOT NULL,
    team INTEGER NOT NULL,
    color INTEGER NOT NULL,
    is_ai INTEGER NOT NULL,
    PRIMARY KEY (game_id, color)
);
)sql";

// Indexes only make queries faster. Each is created on its own: on a store
// that cannot be written (a read-only file or folder, made by an older build
// or another tool) a missing one costs speed, never the history.
// games_started_at serves the date bounds and the newest-first order,
// game_players_name the player filter; games_tag_started serves the
// statistics, which select by the user's tag (compared without ASCII case)
// and order or bound by start time; games_race_record holds everything the
// per-race record reads, so that query never touches the table however long
// the history grows.
struct SpeedIndex {
    const char* name;
    const char* sql;
};

constexpr SpeedIndex kSpeedIndexes[] = {
    {"games_started_at", "CREATE INDEX IF NOT EXISTS games_started_at ON games (started_at)"},
    {"game_players_name", "CREATE INDEX IF NOT EXISTS game_players_name ON game_players (name)"},
    {"games_tag_started", "CREATE INDEX IF NOT EXISTS games_tag_started ON games (my_tag COLLATE NOCASE, started_at)"},
    {"games_race_record",
     "CREATE INDEX IF NOT EXISTS games_race_record ON games (my_tag COLLATE NOCASE, opponent_race, result, ended_at) "
     "WHERE ended_at IS NOT NULL AND result IN ('win','loss')"},
};

// Every operation runs the schema step, several times a second: the missing
// index is reported once per run.
std::atomic<bool> speed_index_reported[std::size(kSpeedIndexes)];

// The columns of later versions, added to an older store.
constexpr const char* kMigrations[] = {
    "ALTER TABLE games ADD COLUMN match_id TEXT",
    "ALTER TABLE games ADD COLUMN realm TEXT",
    "ALTER TABLE games ADD COLUMN mmr REAL",
    "ALTER TABLE games ADD COLUMN mmr_gain REAL",
};

// Adds the missing columns. On a store that has a column its step fails as a
// duplicate column (SQLITE_ERROR, before anything is written), which is
// expected; any other failure (a lock held elsewhere, a store that cannot be
// written) fails the schema step, with the failure as the connection's last
// error, so that the write which needs the column fails as that.
bool add_missing_columns(SQLite::Database& db) {
    for (const char* migration : kMigrations) {
        const int code = db.tryExec(migration);
        if (code != SQLITE_OK && (code & 0xff) != SQLITE_ERROR) return false;
    }
    return true;
}

// Whether the connection's last failure may pass (a lock held elsewhere).
bool last_failure_may_pass(SQLite::Database& db) {
    return store_failure(SQLite::Exception(db.getHandle()), &db).may_pass;
}

const char* type_name(int type) {
    switch (type) {
        case SQLITE_INTEGER: return "an integer";
        case SQLITE_FLOAT: return "a real number";
        case SQLITE_TEXT: return "text";
        case SQLITE_BLOB: return "a blob";
        default: return "null";
    }
}

// Each reader sets `problem` to why the column cannot be read.
bool expect_type(const SQLite::Column& column, int type, std::string& problem) {
    if (column.getType() == type) return true;
    problem = std::string(column.getName()) + " is " + type_name(column.getType()) + ", not " + type_name(type);
    return false;
}

bool read_i64(const SQLite::Column& column, int64_t& out, std::string& problem) {
    if (!expect_type(column, SQLITE_INTEGER, problem)) return false;
    out = column.getInt64();
    return true;
}

bool read_u32(const SQLite::Column& column, uint32_t& out, std::string& problem) {
    int64_t value = 0;
    if (!read_i64(column, value, problem)) return false;
    if (value < 0 || value > int64_t{std::numeric_limits<uint32_t>::max()}) {
        problem = std::string(column.getName()) + " is " + std::to_string(value) + ", not a race number";
        return false;
    }
    out = static_cast<uint32_t>(value);
    return true;
}

bool read_text(const SQLite::Column& column, std::string& out, std::string& problem) {
    if (!expect_type(column, SQLITE_TEXT, problem)) return false;
    out = column.getString();
    return true;
}

template <class T, class Reader>
bool read_optional(const SQLite::Column& column, std::optional<T>& out, std::string& problem, Reader reader) {
    if (column.getType() == SQLITE_NULL) {
        out.reset();
        return true;
    }
    T value{};
    if (!reader(column, value, problem)) return false;
    out = std::move(value);
    return true;
}

}  // namespace

bool games_ensure_schema(SQLite::Database& db) {
    if (db.tryExec(kCreateTables) != SQLITE_OK) return false;
    if (!add_missing_columns(db)) return false;
    for (std::size_t i = 0; i < std::size(kSpeedIndexes); ++i) {
        if (db.tryExec(kSpeedIndexes[i].sql) == SQLITE_OK || last_failure_may_pass(db)) continue;
        if (speed_index_reported[i].exchange(true)) continue;
        write_stderr_line(std::string("games: index ") + kSpeedIndexes[i].name + " cannot be created: " +
                          db.getErrorMsg());
    }
    // Without it the player filter scans every match: slower, same rows.
    history_names_ensure(db);
    return true;
}

// Each operation opens its own connection, whose page cache starts empty; with
// the file mapped, its pages are read straight from the system's cache.
constexpr const char* kMapFile = "PRAGMA mmap_size=268435456";

StoreConnection open_history_to_write(const std::string& path, std::chrono::milliseconds busy_timeout) {
    StoreConnection store = open_store_to_write(path, busy_timeout);
    if (!store.db) return store;
    if (!games_ensure_schema(*store.db)) {
        StoreFailure failure = store_failure(SQLite::Exception(store.db->getHandle()), store.db.get());
        return StoreConnection{nullptr, std::move(failure)};
    }
    store.db->tryExec(kMapFile);  // without it the reads are only slower
    return store;
}

StoreConnection open_history_to_read(const std::string& path, std::chrono::milliseconds busy_timeout) {
    StoreConnection store = open_store_to_read(path, busy_timeout);
    if (!store.db || games_ensure_schema(*store.db)) return store;
    // The tables could not be made; what is there may still be read.
    try {
        if (!store.db->tableExists("games")) return StoreConnection{nullptr, std::nullopt, true};
    } catch (const std::exception& error) {
        StoreFailure failure = store_failure(error, store.db.get());
        return StoreConnection{nullptr, std::move(failure)};
    }
    return store;
}

Result<GameRow> game_row_mapper(const SQLite::Statement& query) {
    GameRow row;
    std::string problem;
    bool ok = read_i64(query.getColumn(0), row.id, problem) && read_i64(query.getColumn(1), row.started_at, problem) &&
              read_optional(query.getColumn(2), row.ended_at, problem, read_i64) &&
              read_text(query.getColumn(3), row.my_tag, problem) &&
              read_u32(query.getColumn(4), row.my_race, problem) &&
              read_text(query.getColumn(5), row.opponent, problem) &&
              read_u32(query.getColumn(6), row.opponent_race, problem) &&
              read_text(query.getColumn(7), row.mode, problem) &&
              read_optional(query.getColumn(8), row.result, problem, read_text) &&
              read_optional(query.getColumn(9), row.realm, problem, read_text) &&
              read_optional(query.getColumn(10), row.match_id, problem, read_text);
    if (!ok) return make_error(problem);
    return row;
}

}  // namespace tarvo
