/*
 * Applies after-the-fact changes to recorded matches, each call opening its own write connection
 * through open_history_to_write. The two field updates share update_history, which reports no
 * failure once the statement has run or the StoreFailure that stopped it. games_close_unfinished
 * folds every failure into a count of 0. game_delete works in a fixed order: it reads the match's
 * names, deletes the lineup rows, deletes the `games` row, and then prunes names that nothing uses
 * any longer.
 */
#include "games/history_edits.h"

#include <SQLiteCpp/Statement.h>

#include "games/history_names.h"
#include "games/history_schema.h"

namespace tarvo {

namespace {

// Runs one update statement with `bind`; none when it landed.
template <class Bind>
std::optional<StoreFailure> update_history(const std::string& path, std::chrono::milliseconds busy_timeout,
                                           const char* sql, Bind bind) {
    // When no database comes back, whatever failure the open reported is returned unchanged.
    StoreConnection store = open_history_to_write(path, busy_timeout);
    if (!store.db) return store.failure;
    try {
        SQLite::Statement update(*store.db, sql);
        bind(update);
        // The number of changed rows is not checked, so an id with no row also counts as landed.
        update.exec();
        return std::nullopt;
    } catch (const std::exception& error) {
        return store_failure(error, store.db.get());
    }
}

}  // namespace

int64_t games_close_unfinished(const std::string& path, std::chrono::milliseconds busy_timeout) {
    StoreConnection store = open_history_to_write(path, busy_timeout);
    // A store that cannot be opened gives 0, the same as a store with nothing left open.
    if (!store.db) return 0;
    try {
        SQLite::Statement update(*store.db,
                                 "UPDATE games SET ended_at = started_at, result = ?1 WHERE ended_at IS NULL");
        // This is the same text that outcome_text gives for undecided, so games_unresolved lists
        // these rows again.
        update.bind(1, "unknown");
        // exec returns the count of changed rows: two rows left open give 2.
        return update.exec();
    } catch (const std::exception&) {
        return 0;
    }
}

std::optional<StoreFailure> game_set_result_and_match(const std::string& path, int64_t id, GameOutcome outcome,
                                                      const std::string& match_id,
                                                      std::chrono::milliseconds busy_timeout) {
    // The lambda captures by reference, but it runs inside update_history before that call
    // returns, so the references stay valid.
    return update_history(path, busy_timeout, "UPDATE games SET result = ?1, match_id = ?2 WHERE id = ?3",
                          [&](SQLite::Statement& update) {
                              // outcome_text returns a view and is copied into a string for the
                              // bind; undecided is stored as "unknown".
                              update.bind(1, std::string(outcome_text(outcome)));
                              update.bind(2, match_id);
                              update.bind(3, id);
                          });
}

std::optional<StoreFailure> game_set_mmr(const std::string& path, int64_t id, double mmr, double gain,
                                         std::chrono::milliseconds busy_timeout) {
    return update_history(path, busy_timeout, "UPDATE games SET mmr = ?1, mmr_gain = ?2 WHERE id = ?3",
                          [&](SQLite::Statement& update) {
                              update.bind(1, mmr);
                              update.bind(2, gain);
                              update.bind(3, id);
                          });
}

MatchDeletion game_delete(const std::string& path, int64_t id, std::chrono::milliseconds busy_timeout) {
    StoreConnection store = open_history_to_write(path, busy_timeout);
    if (!store.db) return MatchDeletion{false, store.failure};
    SQLite::Database& db = *store.db;
    NameValues names;
    try {
        // This must run before the deletes, because it reads this id's `games` and `game_players`
        // rows; if it throws, `names` stays empty and nothing is pruned.
        names = history_names_of_game(db, id);
    } catch (const std::exception&) {
        // Its names then stay in the filter's table, where they find nothing.
    }
    MatchDeletion deletion;
    try {
        SQLite::Statement lineup(db, "DELETE FROM game_players WHERE game_id = ?1");
        lineup.bind(1, id);
        lineup.exec();
    } catch (const std::exception& error) {
        // A lock or a full disk would refuse the row as well: it is all tried again later.
        deletion.failure = store_failure(error, &db);
        // A failure that may pass returns with `deleted` false and the match row untouched.
        if (deletion.failure->may_pass) return deletion;
        // Else the match row is still removed below; its lineup rows are then orphans.
        deletion.failure.reset();
    }
    try {
        SQLite::Statement game(db, "DELETE FROM games WHERE id = ?1");
        game.bind(1, id);
        // An id with no row gives `deleted` false with no failure.
        deletion.deleted = game.exec() > 0;
    } catch (const std::exception& error) {
        deletion.failure = store_failure(error, &db);
        // No names are pruned when the match row itself could not be removed.
        return deletion;
    }
    try {
        history_names_forget_unused(db, names);
    } catch (const std::exception&) {
        // A name left behind only costs the filter a lookup.
    }
    return deletion;
}

}  // namespace tarvo
