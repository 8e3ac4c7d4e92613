// Temporary stores and environment for the history tests.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "games/history_schema.h"
#include "settings/database.h"

// Seeds are written with designated initializers that name only the fields a
// test cares about; g++ 12 warns about every field left to its default.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace tarvo::testing {

// A fresh folder under the temporary directory, removed again at the end.
class TempFolder {
public:
    explicit TempFolder(const std::string& name) {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("tarvo-" + name + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    const std::filesystem::path& path() const { return path_; }
    std::string db() const { return (path_ / "tarvo.db").string(); }

private:
    std::filesystem::path path_;
};

// Sets (or with nullptr unsets) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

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

}  // namespace tarvo::testing
