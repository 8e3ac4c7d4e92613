// A test's own connections to a store, for seeding it and reading it back.
// They wait the full busy timeout for a lock, as the commands do.
#pragma once

#include <memory>
#include <string>

#include <SQLiteCpp/Database.h>

namespace tarvo::test {

// A read-write connection (open_store_to_write); none when it cannot be opened.
std::unique_ptr<SQLite::Database> store_connection(const std::string& path);

// The same with the history's tables in place (open_history_to_write).
std::unique_ptr<SQLite::Database> history_connection(const std::string& path);

}  // namespace tarvo::test
