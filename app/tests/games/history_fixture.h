// Temporary stores and environment for the history tests.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "games/history_schema.h"
#include "support/scoped_env.h"
#include "settings/database.h"
#include "support/temp_dir.h"

// Seeds are written with designated initializers that name only the fields a
// test cares about; g++ 12 warns about every field left to its default.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace tarvo::test {

// A fresh folder for one test and the store file inside it.
class TempFolder {
public:
    std::filesystem::path path() const { return dir_.path(); }
    std::string db() const { return dir_.file("tarvo.db"); }

private:
    test::TempDir dir_;
};

using test::ScopedEnv;

// One `games` row written directly, for seeding stores.
struct SeedGame {
    int64_t started_at = 0;
    std::optional<int64_t> ended_at;
    std::string my_tag = "Me#1";
    int64_t my_race = 1;
    std::string opponent = "Foe#2";
    int64_t opponent_race = 2;
    std::string mode = "1v1";
    std::optional<std::string> result;
    std::optional<std::string> realm;
    std::optional<std::string> match_id;
    std::optional<double> mmr;
};

inline int64_t seed_game(SQLite::Database& db, const SeedGame& g) {
    SQLite::Statement insert(db,
                             "INSERT INTO games (started_at, ended_at, my_tag, my_race, opponent, opponent_race, "
                             "mode, result, realm, match_id, mmr) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, g.started_at);
    if (g.ended_at) insert.bind(2, *g.ended_at);
    insert.bind(3, g.my_tag);
    insert.bind(4, g.my_race);
    insert.bind(5, g.opponent);
    insert.bind(6, g.opponent_race);
    insert.bind(7, g.mode);
    if (g.result) insert.bind(8, *g.result);
    if (g.realm) insert.bind(9, *g.realm);
    if (g.match_id) insert.bind(10, *g.match_id);
    if (g.mmr) insert.bind(11, *g.mmr);
    insert.exec();
    return db.getLastInsertRowid();
}

inline void seed_player(SQLite::Database& db, int64_t game_id, const std::string& name, int64_t race, int64_t team,
                        int64_t color, bool is_ai = false) {
    SQLite::Statement insert(db, "INSERT INTO game_players (game_id, name, race, team, color, is_ai) VALUES (?, ?, ?, ?, ?, ?)");
    insert.bind(1, game_id);
    insert.bind(2, name);
    insert.bind(3, race);
    insert.bind(4, team);
    insert.bind(5, color);
    insert.bind(6, is_ai ? 1 : 0);
    insert.exec();
}

}  // namespace tarvo::test
