#include "store_hold.h"

#include "settings/database.h"

namespace tarvo::test {

StoreHold::StoreHold(const std::string& path, Kind kind)
    // It waits for the program's own short reads and writes to end, as the
    // other program's first write would.
    : db_(std::make_unique<SQLite::Database>(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
                                             static_cast<int>(kBusyTimeout.count()))) {
    if (kind == Kind::blocks_writes) {
        db_->exec("PRAGMA journal_mode=WAL");
        db_->exec("BEGIN EXCLUSIVE");
        return;
    }
    // In exclusive locking mode the lock a write takes is kept after its commit.
    db_->exec("PRAGMA locking_mode=EXCLUSIVE");
    db_->exec("BEGIN EXCLUSIVE");
    db_->exec("COMMIT");
}

StoreHold::~StoreHold() { release(); }

void StoreHold::release() {
    if (!db_) return;
    db_->tryExec("ROLLBACK");  // an open write transaction ends without a change
    db_.reset();
}

}  // namespace tarvo::test
