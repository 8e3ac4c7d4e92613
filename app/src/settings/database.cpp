#include "settings/database.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include "platform/folders.h"

namespace tarvo {

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr std::uintmax_t kWriteAheadLogLimitBytes = std::uintmax_t{1} << 20;

// A relative name that starts with "file:" is given a "./" so that SQLite can
// never read it as a URI, whatever its compile-time defaults.
std::string plain_file_name(const std::string& path) {
    if (path.rfind("file:", 0) == 0) return "./" + path;
    return path;
}

std::unique_ptr<SQLite::Database> open_connection(const std::string& name, int flags) {
    auto db = std::make_unique<SQLite::Database>(name, flags | SQLITE_OPEN_NOMUTEX, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db->getHandle(), 1);
    return db;
}

// A store in write-ahead-log mode is read through its "-shm" file, which
// SQLite creates beside the store when it is missing. In a folder the user
// may read but not write, a store closed cleanly (neither "-wal" nor "-shm"
// left) therefore opens, but its first read fails.
bool cannot_read(SQLite::Database& db) {
    int code = db.tryExec("PRAGMA schema_version") & 0xff;
    return code == SQLITE_READONLY || code == SQLITE_CANTOPEN;
}

// The "file:" URI of the path for an immutable open. Every byte but the
// unreserved ones and "/" is percent-escaped, so nothing in the path reads as
// a query, a fragment or an authority.
std::string immutable_uri(const std::string& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    const std::string name = error ? path : absolute.string();
    constexpr const char* kHex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : name) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        }
    }
    return uri + "?immutable=1";
}

// A log with content holds commits the file lacks: an immutable open, which
// ignores the log, would read an older store.
bool log_has_content(const std::string& path) {
    std::error_code error;
    std::uintmax_t size = std::filesystem::file_size(path + "-wal", error);
    return !error && size > 0;
}

// The store of a folder the user cannot write, for reading: SQLite's read-only
// open (which reads a log through a "-shm" it finds), else, while no log with
// content lies beside it, an immutable open, which reads the file alone and
// needs no "-shm". Writes on either fail as on any read-only store. None when
// neither reads.
std::unique_ptr<SQLite::Database> open_unwritable_store(const std::string& path) {
    try {
        auto read_only = open_connection(plain_file_name(path), SQLite::OPEN_READONLY);
        if (!cannot_read(*read_only)) return read_only;
        if (log_has_content(path)) return nullptr;
        auto immutable = open_connection(immutable_uri(path), SQLite::OPEN_READONLY | SQLITE_OPEN_URI);
        if (!cannot_read(*immutable)) return immutable;
    } catch (const std::exception&) {
    }
    return nullptr;
}

std::string store_in(const std::string& folder) {
    if (folder.empty()) return "tarvo.db";
    return (std::filesystem::path(folder) / "tarvo.db").string();
}

}  // namespace

StoreLocation store_location() {
    if (std::optional<std::string> home = env_text("TARVO_HOME")) return {store_in(*home), std::nullopt};
    if (std::optional<AppDataFolder> app_data = app_data_folder()) {
        std::optional<std::string> to_make;
        if (app_data->made_when_missing) to_make = app_data->path;
        return {store_in(app_data->path), std::move(to_make)};
    }
    return {store_in("."), std::nullopt};
}

std::string database_path() { return store_location().db_path; }

Result<std::unique_ptr<SQLite::Database>> try_open_database(const std::string& path) {
    try {
        auto db = open_connection(plain_file_name(path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        if (cannot_read(*db)) {
            if (auto readable = open_unwritable_store(path)) return readable;
        }
        return db;
    } catch (const std::exception& error) {
        return make_error(error.what());
    }
}

std::unique_ptr<SQLite::Database> open_database(const std::string& path) {
    Result<std::unique_ptr<SQLite::Database>> db = try_open_database(path);
    if (!db) return nullptr;
    return std::move(*db);
}

void prepare_frequent_writes(SQLite::Database& db) {
    try {
        db.exec("PRAGMA journal_mode=WAL");
        db.exec("PRAGMA synchronous=NORMAL");
    } catch (const std::exception&) {
        return;  // a read-only file, or another connection in the way: the save goes on as before
    }
    sqlite3_db_config(db.getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

void bound_write_ahead_log(SQLite::Database& db) {
    const char* file = sqlite3_db_filename(db.getHandle(), "main");
    if (file == nullptr || *file == '\0') return;
    std::error_code error;
    const std::uintmax_t log_bytes = std::filesystem::file_size(std::string(file) + "-wal", error);
    if (error || log_bytes <= kWriteAheadLogLimitBytes) return;
    sqlite3_wal_checkpoint_v2(db.getHandle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

std::string profile_load(const std::string& path) {
    auto db = open_database(path);
    if (!db) return "";
    try {
        SQLite::Statement query(*db, "SELECT battle_tag FROM profile WHERE id = 0");
        if (!query.executeStep()) return "";
        SQLite::Column column = query.getColumn(0);
        if (!column.isText()) return "";
        return column.getString();
    } catch (const std::exception&) {
        return "";
    }
}

void profile_save(const std::string& path, const std::string& battle_tag) {
    auto db = open_database(path);
    if (!db) return;
    try {
        db->exec("CREATE TABLE IF NOT EXISTS profile (id INTEGER PRIMARY KEY CHECK (id = 0), battle_tag TEXT NOT NULL)");
    } catch (const std::exception&) {
        // The insert below is tried anyway.
    }
    try {
        SQLite::Statement insert(*db,
                                 "INSERT INTO profile (id, battle_tag) VALUES (0, ?) "
                                 "ON CONFLICT(id) DO UPDATE SET battle_tag=excluded.battle_tag");
        insert.bind(1, battle_tag);
        insert.exec();
    } catch (const std::exception&) {
    }
}

}  // namespace tarvo
