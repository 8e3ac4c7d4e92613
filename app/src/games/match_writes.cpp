/*
 * Records matches in the history store. Each public write goes through write_history, which opens
 * a fresh write connection with the schema in place and runs the write. A failure at the open, at
 * a statement or at the commit becomes a StoreFailure judged by store_failure. insert_match writes
 * the games row and its lineup in one transaction and returns the new id. finish_match_row sets
 * the end of an existing row.
 */
#include "games/match_writes.h"

#include <functional>
#include <memory>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "games/history_schema.h"
#include "settings/database.h"

namespace tarvo {

namespace {

// Runs `write` on a fresh connection with the schema in place. Every failure,
// at the open, at a statement or at the commit, is judged the same way.
WriteOutcome write_history(const std::string& path, std::chrono::milliseconds busy_timeout,
                           const std::function<int64_t(SQLite::Database&)>& write) {
    StoreConnection store = open_history_to_write(path, busy_timeout);
    // The open's failure is passed on unchanged, and the id stays 0.
    if (!store.db) return WriteOutcome{store.failure};
    try {
        return WriteOutcome{std::nullopt, write(*store.db)};
    } catch (const std::exception& error) {
        return WriteOutcome{store_failure(error, store.db.get())};
    }
}

// The lineup's key is (game_id, color), so with OR REPLACE a second entry with the same color
// replaces the first instead of failing.
void insert_lineup_player(SQLite::Database& db, int64_t id, const RosterPlayer& player) {
    SQLite::Statement lineup(db,
                             "INSERT OR REPLACE INTO game_players (game_id, name, race, team, color, is_ai) "
                             "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    lineup.bind(1, id);
    lineup.bind(2, player.name);
    lineup.bind(3, int64_t{player.race});
    lineup.bind(4, int64_t{player.team});
    lineup.bind(5, int64_t{player.color});
    // Stored as 0 or 1.
    lineup.bind(6, player.is_ai ? 1 : 0);
    lineup.exec();
}

}  // namespace

WriteOutcome insert_match(const std::string& path, const MatchRow& row, const std::optional<MatchEnd>& end,
                          std::chrono::milliseconds busy_timeout) {
    return write_history(path, busy_timeout, [&](SQLite::Database& db) {
        // If anything throws before commit, the transaction's destructor rolls back, so the match
        // row and its lineup vanish together.
        SQLite::Transaction transaction(db);
        // Without `end`, ended_at, result and realm stay NULL until finish_match_row sets them.
        // Neither form writes match_id, mmr or mmr_gain.
        SQLite::Statement insert(db, end ? "INSERT INTO games (started_at, my_tag, my_race, opponent, opponent_race, "
                                           "mode, ended_at, result, realm) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"
                                         : "INSERT INTO games (started_at, my_tag, my_race, opponent, opponent_race, "
                                           "mode) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        insert.bind(1, row.started_at);
        insert.bind(2, row.my_tag);
        insert.bind(3, int64_t{row.my_race});
        insert.bind(4, row.opponent);
        insert.bind(5, int64_t{row.opponent_race});
        insert.bind(6, row.mode);
        if (end) {
            insert.bind(7, end->ended_at);
            insert.bind(8, end->result);
            insert.bind(9, std::string(realm_text(end->realm)));
        }
        insert.exec();
        // Read right after the games insert. After the lineup inserts it would be the rowid of a
        // game_players row.
        const int64_t id = db.getLastInsertRowid();
        for (const RosterPlayer& player : row.lineup) {
            try {
                insert_lineup_player(db, id, player);
            } catch (const std::exception& error) {
                // An entry the store refuses is skipped; the match row stays.
                if (store_failure(error, &db).may_pass) throw;
            }
        }
        transaction.commit();
        return id;
    });
}

WriteOutcome finish_match_row(const std::string& path, int64_t id, const MatchEnd& end,
                              std::chrono::milliseconds busy_timeout) {
    return write_history(path, busy_timeout, [&](SQLite::Database& db) {
        // A single statement needs no explicit transaction.
        SQLite::Statement update(db, "UPDATE games SET ended_at = ?1, result = ?2, realm = ?3 WHERE id = ?4");
        update.bind(1, end.ended_at);
        update.bind(2, end.result);
        update.bind(3, std::string(realm_text(end.realm)));
        update.bind(4, id);
        // A row removed meanwhile changes nothing: no match was finished.
        return update.exec() == 0 ? int64_t{0} : id;
    });
}

}  // namespace tarvo
