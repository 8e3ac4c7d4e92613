// The database file "tarvo.db" and the connection every store operation opens.
#pragma once

#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <SQLiteCpp/Database.h>

namespace tarvo {

struct StoreLocation {
    std::string db_path;
    // The folder of the store when the program makes it on a new account: the
    // platform's per-user data folder. None for a folder named by TARVO_HOME
    // or APPDATA and for the current directory, which are never made.
    std::optional<std::string> folder_to_make;
    // The folder below which it is made, which must be there (the home); empty
    // when its missing parents are made too (XDG_DATA_HOME).
    std::string made_below;
};

// TARVO_HOME (an empty value included), else the application-data folder, else
// the current directory, joined with "tarvo.db". Touches nothing on disk.
StoreLocation store_location();

// The path of store_location().
std::string database_path();

// The folder that holds the store at `db_path`; empty for a bare file name
// (the current folder).
std::filesystem::path store_folder(const std::string& db_path);

// Whether that folder is there (the current folder always is).
bool store_folder_exists(const std::string& db_path);

// How long a connection waits for a lock that another connection holds, in
// all: every statement it runs shares the time, counted from the open. The
// command-line commands and the window's read at its start wait so, since
// they may wait for a lock held a little longer elsewhere.
inline constexpr std::chrono::milliseconds kBusyTimeout{5000};

// The wait of the threads that must keep their pace: the window's frames, the
// game-watch cycle and the service loop. The program's own writes take
// milliseconds, so this still absorbs them; a lock that another program holds
// fails the operation instead, which is kept and tried again.
inline constexpr std::chrono::milliseconds kShortBusyTimeout{100};

// A write the store did not take (a full disk, a lock held elsewhere) is kept
// by the thread that owns it and tried again after this.
inline constexpr std::chrono::seconds kStoreRetryPeriod{3};

// A store that refused for good (not a database, a file the user cannot
// write) is tried again after this, or at the user's next edit: it may have
// been mended meanwhile, and a try costs a failed open.
inline constexpr std::chrono::seconds kRefusedStorePause{60};

// Why an operation on the store failed, and whether that may pass by itself.
struct StoreFailure {
    // For the user: "the disk is full" when that is the cause, else SQLite's reason.
    std::string reason;
    // A lock held elsewhere, a full disk, an I/O error: worth trying again
    // later. A store that cannot be opened at all, one that is not a database
    // or is damaged, a file that is read-only for good and a statement the
    // store refuses do not pass by waiting.
    bool may_pass = false;

    bool operator==(const StoreFailure&) const = default;
};

// A value read from the store, or why it could not be read.
template <class T>
class [[nodiscard]] StoreResult {
public:
    StoreResult(T value) : value_(std::move(value)) {}
    StoreResult(StoreFailure failure) : failure_(std::move(failure)) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }

    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    T& operator*() & { return *value_; }
    const T& operator*() const& { return *value_; }

    // Why the read failed; meaningful only when it did.
    const StoreFailure& failure() const { return failure_; }

private:
    std::optional<T> value_;
    StoreFailure failure_;
};

// The failure of `error`, judged from SQLite's own result code wherever it
// was met: the open, a statement or the commit. `db` is the connection that
// failed, when there is one: an I/O error whose errno is ENOSPC is a full disk.
StoreFailure store_failure(const std::exception& error, SQLite::Database* db = nullptr);

// The failure of every write on `db` when the connection can only read (a
// file or a folder the user cannot write); none when it can write. SQLite
// begins a write transaction on such a connection all the same, and fails
// only its statements.
std::optional<StoreFailure> read_only_failure(SQLite::Database& db);

// A connection for one operation, or why none could be opened: exactly one
// of `db`, `failure` and `empty_history` is set.
struct StoreConnection {
    std::unique_ptr<SQLite::Database> db;
    std::optional<StoreFailure> failure;
    // Only from open_history_to_read: a store without the history's tables
    // that cannot be given them now (an empty file on a full disk) reads as a
    // store without matches.
    bool empty_history = false;
};

// Opens a connection for one operation that writes: read-write, created when
// missing, extended result codes, the given busy timeout. The path is always a
// plain file name (never a URI). A store that opens but cannot be read so (one
// in write-ahead-log mode in a folder the user cannot write) is opened for
// reading only, its writes failing as read-only. A first read that meets a lock
// held past the busy timeout fails the open, as a failure that may pass: every
// statement after it would wait as long and fail as well.
StoreConnection open_store_to_write(const std::string& path, std::chrono::milliseconds busy_timeout);

// The same for an operation that only reads; besides, a store whose "-shm"
// file cannot be made (a store in write-ahead-log mode on a full disk) is read
// as in a folder that cannot be written. An immutable read is sound there
// while no log with content lies beside the store: nothing can write such a
// store until its "-shm" can be made.
StoreConnection open_store_to_read(const std::string& path, std::chrono::milliseconds busy_timeout);

// Whether the file at `path` holds anything: a store that is absent or empty
// has nothing that a write could lose.
bool store_has_content(const std::string& path);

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

// The same, telling a profile that cannot be read (the failure) from one that
// holds no tag yet (the empty text).
StoreResult<std::string> profile_read(const std::string& path, std::chrono::milliseconds busy_timeout);

// Stores the tag in profile row 0. Failures are silent.
void profile_save(const std::string& path, const std::string& battle_tag);

// The same, with the failure when the tag did not land; none when it landed.
std::optional<StoreFailure> profile_write(const std::string& path, const std::string& battle_tag,
                                          std::chrono::milliseconds busy_timeout);

}  // namespace tarvo
