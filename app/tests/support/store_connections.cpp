/*
 * Opens a test's connections with the program's own store and history openers, waiting
 * kBusyTimeout for locks, and hands back only the database handle.
 */
#include "store_connections.h"

#include "games/history_schema.h"
#include "settings/database.h"

namespace tarvo::test {

std::unique_ptr<SQLite::Database> store_connection(const std::string& path) {
    return open_store_to_write(path, kBusyTimeout).db;
}

std::unique_ptr<SQLite::Database> history_connection(const std::string& path) {
    return open_history_to_write(path, kBusyTimeout).db;
}

}  // namespace tarvo::test
