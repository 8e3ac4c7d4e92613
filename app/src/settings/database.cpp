#include "settings/database.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <optional>
#include <thread>
#include <utility>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include "platform/folders.h"

namespace tarvo {

namespace {

constexpr std::uintmax_t kWriteAheadLogLimitBytes = std::uintmax_t{1} << 20;

// A relative name that starts with "file:" is given a "./" so that SQLite can
// never read it as a URI, whatever its compile-time defaults.
std::string plain_file_name(const std::string& path) {
    if (path.rfind("file:", 0) == 0) return "./" + path;
    return path;
}

using Deadline = std::chrono::steady_clock::time_point;

// The deadline travels as the busy handler's argument, an integer in the
// pointer's place (as SQLite's own SQLITE_INT_TO_PTR does): a connection has
// no room of ours to keep it in.
static_assert(sizeof(std::intptr_t) >= sizeof(Deadline::rep));

void* deadline_argument(Deadline deadline) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(deadline.time_since_epoch().count()));
}

Deadline deadline_of(void* argument) {
    return Deadline(Deadline::duration(static_cast<Deadline::rep>(reinterpret_cast<std::intptr_t>(argument))));
}

// SQLite's busy handler: sleeps in SQLite's own growing steps until the
// deadline, then gives up (0), which fails the statement with SQLITE_BUSY.
int wait_for_lock(void* argument, int attempts) {
    using std::chrono::milliseconds;
    constexpr milliseconds kSteps[] = {milliseconds(1),  milliseconds(2),  milliseconds(5),  milliseconds(10),
                                       milliseconds(15), milliseconds(20), milliseconds(25), milliseconds(25),
                                       milliseconds(25), milliseconds(50), milliseconds(50), milliseconds(100)};
    const auto left = deadline_of(argument) - std::chrono::steady_clock::now();
    if (left <= Deadline::duration::zero()) return 0;
    const std::size_t step = std::min<std::size_t>(static_cast<std::size_t>(attempts), std::size(kSteps) - 1);
    std::this_thread::sleep_for(std::min<Deadline::duration>(kSteps[step], left));
    return 1;
}

// Every lock wait of the connection ends by `deadline`, so an operation waits
// its busy timeout in all, however many of its statements meet the lock (a
// schema step, then the write itself). SQLite's own busy timeout would give
// each statement the whole time again.
std::unique_ptr<SQLite::Database> open_connection(const std::string& name, int flags, Deadline deadline) {
    auto db = std::make_unique<SQLite::Database>(name, flags | SQLITE_OPEN_NOMUTEX);
    sqlite3_extended_result_codes(db->getHandle(), 1);
    sqlite3_busy_handler(db->getHandle(), wait_for_lock, deadline_argument(deadline));
    return db;
}

// The extended result code of a first read on the connection.
int first_read(SQLite::Database& db) { return db.tryExec("PRAGMA schema_version"); }

// A store in write-ahead-log mode is read through its "-shm" file, which
// SQLite creates beside the store when it is missing. In a folder the user
// may read but not write, a store closed cleanly (neither "-wal" nor "-shm"
// left) therefore opens, but its first read fails.
bool unwritable_folder(int code) {
    code &= 0xff;
    return code == SQLITE_READONLY || code == SQLITE_CANTOPEN;
}

// On a full disk the "-shm" file can be created but not sized: the first
// read of a store in write-ahead-log mode fails, even on a read-only open.
bool shm_cannot_be_made(int code) {
    return code == SQLITE_IOERR_SHMSIZE || code == SQLITE_IOERR_SHMOPEN || code == SQLITE_IOERR_SHMMAP;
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
std::unique_ptr<SQLite::Database> open_unwritable_store(const std::string& path, Deadline deadline) {
    auto cannot_read = [](SQLite::Database& db) {
        int code = first_read(db);
        return unwritable_folder(code) || shm_cannot_be_made(code);
    };
    try {
        auto read_only = open_connection(plain_file_name(path), SQLite::OPEN_READONLY, deadline);
        if (!cannot_read(*read_only)) return read_only;
        if (log_has_content(path)) return nullptr;
        auto immutable =
            open_connection(immutable_uri(path), SQLite::OPEN_READONLY | SQLITE_OPEN_URI, deadline);
        if (!cannot_read(*immutable)) return immutable;
    } catch (const std::exception&) {
    }
    return nullptr;
}

// Opens read-write; a store whose first read fails for one of `fall_back`'s
// codes is opened as a store that cannot be written, when it reads so.
StoreConnection open_with_fallback(const std::string& path, std::chrono::milliseconds busy_timeout,
                                   bool (*fall_back)(int code)) {
    const Deadline deadline = std::chrono::steady_clock::now() + busy_timeout;
    std::unique_ptr<SQLite::Database> db;
    try {
        db = open_connection(plain_file_name(path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, deadline);
    } catch (const std::exception& error) {
        return StoreConnection{nullptr, store_failure(error)};
    }
    const int code = first_read(*db);
    if (fall_back(code)) {
        if (auto readable = open_unwritable_store(path, deadline)) return StoreConnection{std::move(readable), {}};
    }
    if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED) {
        return StoreConnection{nullptr, store_failure(SQLite::Exception(db->getHandle(), code), db.get())};
    }
    return StoreConnection{std::move(db), {}};
}

// Whether a failure with this result code may pass by itself.
bool code_may_pass(int code, bool disk_full) {
    switch (code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_FULL:
        case SQLITE_IOERR:
        case SQLITE_NOMEM:
        case SQLITE_PROTOCOL: return true;
        // A file that cannot be opened passes only when the disk is full.
        case SQLITE_CANTOPEN: return disk_full;
        // A store opened read-only (a file or folder the user cannot write)
        // stays so. The other read-only states pass with the next connection:
        // a file replaced under this one (DBMOVED) is opened anew by it.
        case SQLITE_READONLY: return code != SQLITE_READONLY && code != SQLITE_READONLY_DIRECTORY;
        default: return false;
    }
}

std::string store_in(const std::string& folder) {
    if (folder.empty()) return "tarvo.db";
    return (std::filesystem::path(folder) / "tarvo.db").string();
}

}  // namespace

StoreLocation store_location() {
    if (std::optional<std::string> home = env_text("TARVO_HOME")) return {store_in(*home), std::nullopt, ""};
    if (std::optional<AppDataFolder> app_data = app_data_folder()) {
        if (!app_data->made_when_missing) return {store_in(app_data->path), std::nullopt, ""};
        return {store_in(app_data->path), app_data->path, app_data->made_below};
    }
    return {store_in("."), std::nullopt, ""};
}

std::string database_path() { return store_location().db_path; }

std::filesystem::path store_folder(const std::string& db_path) { return std::filesystem::path(db_path).parent_path(); }

bool store_folder_exists(const std::string& db_path) {
    std::filesystem::path folder = store_folder(db_path);
    std::error_code error;
    return folder.empty() || std::filesystem::is_directory(folder, error);
}

StoreConnection open_store_to_write(const std::string& path, std::chrono::milliseconds busy_timeout) {
    return open_with_fallback(path, busy_timeout, unwritable_folder);
}

StoreConnection open_store_to_read(const std::string& path, std::chrono::milliseconds busy_timeout) {
    return open_with_fallback(path, busy_timeout,
                              [](int code) { return unwritable_folder(code) || shm_cannot_be_made(code); });
}

StoreFailure store_failure(const std::exception& error, SQLite::Database* db) {
    const auto* sqlite_error = dynamic_cast<const SQLite::Exception*>(&error);
    // Extended result codes are on: the code keeps its extended part.
    const int code = sqlite_error ? sqlite_error->getErrorCode() : SQLITE_ERROR;
    bool full = (code & 0xff) == SQLITE_FULL;
    if (db != nullptr && ((code & 0xff) == SQLITE_IOERR || (code & 0xff) == SQLITE_CANTOPEN)) {
        full = sqlite3_system_errno(db->getHandle()) == ENOSPC;
    }
    return StoreFailure{full ? "the disk is full" : error.what(), code_may_pass(code, full)};
}

std::optional<StoreFailure> read_only_failure(SQLite::Database& db) {
    if (sqlite3_db_readonly(db.getHandle(), "main") != 1) return std::nullopt;
    return store_failure(SQLite::Exception(sqlite3_errstr(SQLITE_READONLY), SQLITE_READONLY));
}

bool store_has_content(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return !error && size > 0;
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
    StoreResult<std::string> tag = profile_read(path, kBusyTimeout);
    return tag ? *tag : std::string();
}

StoreResult<std::string> profile_read(const std::string& path, std::chrono::milliseconds busy_timeout) {
    StoreConnection store = open_store_to_read(path, busy_timeout);
    if (!store.db) return *store.failure;
    try {
        // Without the table (it is made by the first save) no tag is stored yet.
        if (!store.db->tableExists("profile")) return std::string();
        SQLite::Statement query(*store.db, "SELECT battle_tag FROM profile WHERE id = 0");
        if (!query.executeStep()) return std::string();
        SQLite::Column column = query.getColumn(0);
        if (!column.isText()) return std::string();
        return column.getString();
    } catch (const std::exception& error) {
        return store_failure(error, store.db.get());
    }
}

void profile_save(const std::string& path, const std::string& battle_tag) {
    (void)profile_write(path, battle_tag, kBusyTimeout);  // failures are silent here
}

std::optional<StoreFailure> profile_write(const std::string& path, const std::string& battle_tag,
                                          std::chrono::milliseconds busy_timeout) {
    StoreConnection store = open_store_to_write(path, busy_timeout);
    if (!store.db) return store.failure;
    SQLite::Database& db = *store.db;
    try {
        db.exec("CREATE TABLE IF NOT EXISTS profile (id INTEGER PRIMARY KEY CHECK (id = 0), battle_tag TEXT NOT NULL)");
    } catch (const std::exception&) {
        // The insert below is tried anyway, and says why it fails.
    }
    try {
        SQLite::Statement insert(db,
                                 "INSERT INTO profile (id, battle_tag) VALUES (0, ?) "
                                 "ON CONFLICT(id) DO UPDATE SET battle_tag=excluded.battle_tag");
        insert.bind(1, battle_tag);
        insert.exec();
    } catch (const std::exception& error) {
        return store_failure(error, &db);
    }
    return std::nullopt;
}

}  // namespace tarvo
