/*
 * Builds a history store through SQLite directly. One exec creates the tables and two indexes, and
 * then each match becomes a bound insert into games plus a literal insert of its two players into
 * game_players.
 */
#include "support/plain_history_store.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace tarvo::test {

void write_plain_history(const std::string& path, int matches) {
    SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // CREATE TABLE has no IF NOT EXISTS, so a store that already holds these tables throws.
    db.exec(R"sql(
        CREATE TABLE games (id INTEGER PRIMARY KEY AUTOINCREMENT, started_at INTEGER NOT NULL, ended_at INTEGER,
            my_tag TEXT NOT NULL, my_race INTEGER NOT NULL, opponent TEXT NOT NULL, opponent_race INTEGER NOT NULL,
            mode TEXT NOT NULL, result TEXT, match_id TEXT, realm TEXT, mmr REAL, mmr_gain REAL);
        CREATE INDEX games_started_at ON games (started_at);
        CREATE TABLE game_players (game_id INTEGER NOT NULL, name TEXT NOT NULL, race INTEGER NOT NULL,
            team INTEGER NOT NULL, color INTEGER NOT NULL, is_ai INTEGER NOT NULL, PRIMARY KEY (game_id, color));
        CREATE INDEX game_players_name ON game_players (name);
    )sql");
    for (int i = 1; i <= matches; ++i) {
        const std::string foe = "Foe#" + std::to_string(i);
        SQLite::Statement game(db,
                               "INSERT INTO games (id, started_at, ended_at, my_tag, my_race, opponent, opponent_race, "
                               "mode, result, realm) VALUES (?, ?, ?, 'Me#1', 1, ?, 2, '1v1', 'win', 'battlenet')");
        game.bind(1, i);
        // Matches start an hour apart and each lasts 600 seconds.
        game.bind(2, 1714564800 + 3600 * i);
        game.bind(3, 1714564800 + 3600 * i + 600);
        game.bind(4, foe);
        game.exec();
        // Me#1 is team 0, colour 0 and race 1; the foe is team 1, colour 1 and race 2; neither is
        // marked AI.
        db.exec("INSERT INTO game_players VALUES (" + std::to_string(i) + ", 'Me#1', 1, 0, 0, 0), (" +
                std::to_string(i) + ", '" + foe + "', 2, 1, 1, 0)");
    }
}

void exec_plain(const std::string& path, const std::string& sql) {
    // Opened without OPEN_CREATE, so a missing file fails instead of being created.
    SQLite::Database db(path, SQLite::OPEN_READWRITE);
    db.exec(sql);
}

}  // namespace tarvo::test
