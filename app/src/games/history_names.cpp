#include "games/history_names.h"

#include <SQLiteCpp/Transaction.h>

namespace tarvo {

namespace {

// Past these, scanning the history newest first fills a page of 500 sooner
// than looking every hit up and sorting it (4,000 rows are some 2,000
// matches); lists of bound names also grow dear to prepare past some hundreds.
constexpr int kMaxNames = 500;
constexpr int kMaxNameRows = 4000;

// No declared type: a name keeps the type it has in its column, so that
// LIKE and equality treat it as they treat that column.
constexpr const char* kCreateTable = "CREATE TABLE history_names (name PRIMARY KEY) WITHOUT ROWID";

// Lineup and tag lookups use game_players_name and games_tag_started.
constexpr const char* kCreateOpponentIndex = "CREATE INDEX IF NOT EXISTS games_opponent ON games (opponent)";

constexpr const char* kFill =
    "INSERT OR IGNORE INTO history_names (name) SELECT my_tag FROM games WHERE my_tag IS NOT NULL "
    "UNION SELECT opponent FROM games WHERE opponent IS NOT NULL "
    "UNION SELECT name FROM game_players WHERE name IS NOT NULL";

// Adds a value unless it is NULL or there already. The upsert's DO NOTHING
// holds whatever conflict clause the writing statement has, which would
// override an OR IGNORE here.
std::string add_name(const std::string& value) {
    return "INSERT INTO history_names (name) SELECT " + value + " WHERE " + value +
           " IS NOT NULL ON CONFLICT DO NOTHING; ";
}

// Only additions: every connection parses these with the schema, and a name
// left behind is harmless. The writer that deletes matches removes the names
// that no row uses any longer.
struct Trigger {
    std::string name;
    std::string sql;
};

Trigger make_trigger(const std::string& name, const std::string& event, const std::string& body) {
    return {name, "CREATE TRIGGER " + name + " " + event + " BEGIN " + body + "END"};
}

const std::vector<Trigger>& triggers() {
    static const std::vector<Trigger> all = {
        make_trigger("history_names_games_insert", "AFTER INSERT ON games",
                     add_name("NEW.my_tag") + add_name("NEW.opponent")),
        make_trigger("history_names_games_update", "AFTER UPDATE OF my_tag, opponent ON games",
                     add_name("NEW.my_tag") + add_name("NEW.opponent")),
        make_trigger("history_names_players_insert", "AFTER INSERT ON game_players", add_name("NEW.name")),
        make_trigger("history_names_players_update", "AFTER UPDATE OF name ON game_players", add_name("NEW.name")),
    };
    return all;
}

// The tag is compared without ASCII case to use its index: a tag that equals
// a name in that way matches every pattern the name matches, so keeping the
// name then is harmless.
constexpr const char* kForgetUnused =
    "DELETE FROM history_names WHERE name = ?1 "
    "AND NOT EXISTS (SELECT 1 FROM games WHERE my_tag = ?1 COLLATE NOCASE) "
    "AND NOT EXISTS (SELECT 1 FROM games WHERE opponent = ?1) "
    "AND NOT EXISTS (SELECT 1 FROM game_players WHERE name = ?1)";

NameValue read_name(const SQLite::Column& column) {
    NameValue name;
    name.type = column.getType();
    if (name.type == SQLITE_INTEGER) name.integer = column.getInt64();
    else if (name.type == SQLITE_FLOAT) name.real = column.getDouble();
    else name.bytes = column.getString();
    return name;
}

void bind_name(SQLite::Statement& statement, int index, const NameValue& name) {
    if (name.type == SQLITE_INTEGER) statement.bind(index, name.integer);
    else if (name.type == SQLITE_FLOAT) statement.bind(index, name.real);
    else if (name.type == SQLITE_BLOB) statement.bind(index, name.bytes.data(), static_cast<int>(name.bytes.size()));
    else statement.bind(index, name.bytes);
}

// How many of the table, the opponent index and the triggers exist.
std::string count_parts() {
    std::string sql = "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('history_names', 'games_opponent'";
    for (const Trigger& trigger : triggers()) sql += ", '" + trigger.name + "'";
    return sql + ")";
}

// The same list of names at parameters 1 to count, once per use.
std::string name_parameters(std::size_t count) {
    std::string list;
    for (std::size_t i = 1; i <= count; ++i) {
        if (i > 1) list += ",";
        list += "?" + std::to_string(i);
    }
    return list;
}

// The lineup, opponent and tag rows of the names, counted up to the limit
// and one past it, through covering index reads only.
int64_t name_rows(SQLite::Database& db, const NameValues& names) {
    std::string list = name_parameters(names.size());
    SQLite::Statement count(db, "SELECT COUNT(*) FROM (SELECT 1 FROM game_players WHERE name IN (" + list +
                                    ") UNION ALL SELECT 1 FROM games WHERE opponent IN (" + list +
                                    ") UNION ALL SELECT 1 FROM games WHERE my_tag COLLATE NOCASE IN (" + list +
                                    ") LIMIT " + std::to_string(kMaxNameRows + 1) + ")");
    bind_names(count, names);
    count.executeStep();
    return count.getColumn(0).getInt64();
}

}  // namespace

bool history_names_ready(SQLite::Database& db) {
    try {
        static const std::string sql = count_parts();
        SQLite::Statement count(db, sql);
        return count.executeStep() && count.getColumn(0).getInt64() == 2 + static_cast<int64_t>(triggers().size());
    } catch (const std::exception&) {
        return false;
    }
}

bool history_names_ensure(SQLite::Database& db) {
    if (history_names_ready(db)) return true;
    try {
        // Taken before looking again: two connections opening an older store
        // at once build the table one after the other, the second not at all.
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        if (history_names_ready(db)) return true;
        // Whatever part is missing, the table is rebuilt whole: without its
        // triggers it may have missed writes.
        db.exec("DROP TABLE IF EXISTS history_names");
        for (const Trigger& trigger : triggers()) db.exec("DROP TRIGGER IF EXISTS " + trigger.name);
        db.exec(kCreateTable);
        db.exec(kCreateOpponentIndex);
        db.exec(kFill);
        for (const Trigger& trigger : triggers()) db.exec(trigger.sql);
        transaction.commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<NameValues> few_names_like(SQLite::Database& db, const std::string& pattern) {
    if (!history_names_ready(db)) return std::nullopt;
    NameValues names;
    SQLite::Statement query(db, "SELECT name FROM history_names WHERE name LIKE ?1 LIMIT ?2");
    query.bind(1, pattern);
    query.bind(2, kMaxNames + 1);
    while (query.executeStep()) names.push_back(read_name(query.getColumn(0)));
    if (names.size() > static_cast<std::size_t>(kMaxNames)) return std::nullopt;
    if (!names.empty() && name_rows(db, names) > kMaxNameRows) return std::nullopt;
    return names;
}

std::string games_with_names(std::size_t count) {
    std::string list = name_parameters(count);
    return "id IN (SELECT game_id FROM game_players WHERE name IN (" + list +
           ") UNION SELECT id FROM games WHERE opponent IN (" + list +
           ") UNION SELECT id FROM games WHERE my_tag COLLATE NOCASE IN (" + list + "))";
}

void bind_names(SQLite::Statement& statement, const NameValues& names) {
    for (std::size_t i = 0; i < names.size(); ++i) bind_name(statement, static_cast<int>(i + 1), names[i]);
}

NameValues history_names_of_game(SQLite::Database& db, int64_t id) {
    SQLite::Statement query(db, "SELECT my_tag FROM games WHERE id = ?1 UNION SELECT opponent FROM games WHERE id = ?1 "
                                "UNION SELECT name FROM game_players WHERE game_id = ?1");
    query.bind(1, id);
    NameValues names;
    while (query.executeStep()) {
        if (!query.getColumn(0).isNull()) names.push_back(read_name(query.getColumn(0)));
    }
    return names;
}

void history_names_forget_unused(SQLite::Database& db, const NameValues& names) {
    SQLite::Statement forget(db, kForgetUnused);
    for (const NameValue& name : names) {
        bind_name(forget, 1, name);
        forget.exec();
        forget.reset();
    }
}

}  // namespace tarvo
