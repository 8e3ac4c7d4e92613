#include "support/store_dump.h"

#include <algorithm>
#include <iterator>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "settings/database.h"

namespace tarvo::test {

namespace {

// Every column of every row but the first `key_columns`, which name the row.
void add_rows(SQLite::Database& db, const std::string& table, int key_columns, std::set<std::string>& lines) {
    if (!db.tableExists(table)) return;
    SQLite::Statement query(db, "SELECT * FROM " + table);
    while (query.executeStep()) {
        std::string row = table;
        for (int i = 0; i < key_columns; ++i) row += " " + query.getColumn(i).getString();
        for (int i = key_columns; i < query.getColumnCount(); ++i) {
            lines.insert(row + " " + query.getColumnName(i) + " = " + query.getColumn(i).getString());
        }
    }
}

}  // namespace

std::set<std::string> stored_values(const std::string& path) {
    // A program beside the test may be writing (a rollback-mode store then
    // refuses readers for a moment): the read waits for it.
    SQLite::Database db(path, SQLite::OPEN_READONLY, static_cast<int>(kBusyTimeout.count()));
    std::set<std::string> lines;
    add_rows(db, "app_options", 1, lines);  // "app_options <key> value = <value>"
    add_rows(db, "settings", 1, lines);
    add_rows(db, "profile", 0, lines);
    return lines;
}

std::set<std::string> changed_values(const std::set<std::string>& before, const std::set<std::string>& after) {
    std::set<std::string> changed;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::inserter(changed, changed.end()));
    return changed;
}

}  // namespace tarvo::test
