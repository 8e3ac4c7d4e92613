// Another program's hold on a store, made by a connection of the test's own
// (SQLite's locks also hold between two connections of one process):
// - `blocks_writes`: the store in write-ahead-log mode and a write transaction
//   left open, as a database browser with an unsaved edit holds it; readers
//   go on, writers wait;
// - `blocks_reads`: a connection in exclusive locking mode that has written,
//   so that even a new connection's first read fails with SQLITE_BUSY.
// The hold lasts until release() or the end of the object.
#pragma once

#include <memory>
#include <string>

#include <SQLiteCpp/Database.h>

namespace tarvo::test {

class StoreHold {
public:
    enum class Kind { blocks_writes, blocks_reads };

    StoreHold(const std::string& path, Kind kind);
    StoreHold(const StoreHold&) = delete;
    StoreHold& operator=(const StoreHold&) = delete;
    ~StoreHold();

    void release();

private:
    std::unique_ptr<SQLite::Database> db_;
};

}  // namespace tarvo::test
