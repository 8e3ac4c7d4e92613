#include "games/history_edits.h"

#include <SQLiteCpp/Statement.h>

#include "games/history_names.h"
#include "games/history_schema.h"

namespace tarvo {

int64_t games_close_unfinished(const std::string& path) {
    auto db = open_history(path);
    if (!db) return 0;
    try {
        SQLite::Statement update(*db, "UPDATE games SET ended_at = started_at, result = ?1 WHERE ended_at IS NULL");
        update.bind(1, "unknown");
        return update.exec();
    } catch (const std::exception&) {
        return 0;
    }
}

void game_set_result_and_match(const std::string& path, int64_t id, GameOutcome outcome, const std::string& match_id) {
    auto db = open_history(path);
    if (!db) return;
    try {
        SQLite::Statement update(*db, "UPDATE games SET result = ?1, match_id = ?2 WHERE id = ?3");
        update.bind(1, std::string(outcome_text(outcome)));
        update.bind(2, match_id);
        update.bind(3, id);
        update.exec();
    } catch (const std::exception&) {
    }
}

void game_set_mmr(const std::string& path, int64_t id, double mmr, double gain) {
    auto db = open_history(path);
    if (!db) return;
    try {
        SQLite::Statement update(*db, "UPDATE games SET mmr = ?1, mmr_gain = ?2 WHERE id = ?3");
        update.bind(1, mmr);
        update.bind(2, gain);
        update.bind(3, id);
        update.exec();
    } catch (const std::exception&) {
    }
}

bool game_delete(const std::string& path, int64_t id) {
    auto db = open_history(path);
    if (!db) return false;
    NameValues names;
    try {
        names = history_names_of_game(*db, id);
    } catch (const std::exception&) {
        // Its names then stay in the filter's table, where they find nothing.
    }
    try {
        SQLite::Statement lineup(*db, "DELETE FROM game_players WHERE game_id = ?1");
        lineup.bind(1, id);
        lineup.exec();
    } catch (const std::exception&) {
        // The match row is still removed below; its lineup rows are then orphans.
    }
    bool deleted = false;
    try {
        SQLite::Statement game(*db, "DELETE FROM games WHERE id = ?1");
        game.bind(1, id);
        deleted = game.exec() > 0;
    } catch (const std::exception&) {
        return false;
    }
    try {
        history_names_forget_unused(*db, names);
    } catch (const std::exception&) {
        // A name left behind only costs the filter a lookup.
    }
    return deleted;
}

}  // namespace tarvo
