#include "settings/database.h"

#include <cstdint>
#include <filesystem>
#include <optional>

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

}  // namespace

std::string database_path() {
    std::optional<std::string> folder = env_text("TARVO_HOME");
    if (!folder) folder = app_data_folder();
    if (!folder) folder = ".";
    if (folder->empty()) return "tarvo.db";
    return (std::filesystem::path(*folder) / "tarvo.db").string();
}

Result<std::unique_ptr<SQLite::Database>> try_open_database(const std::string& path) {
    try {
        auto db = std::make_unique<SQLite::Database>(
            plain_file_name(path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLITE_OPEN_NOMUTEX, kBusyTimeoutMs);
        sqlite3_extended_result_codes(db->getHandle(), 1);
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
