/*
 * Tests that games_ensure_schema adds the newer columns to an older games table and does no harm
 * when repeated. It also covers the edit calls (closing unfinished matches, setting result and
 * match id, setting ratings, deleting) on a normal store, a non-database file and a missing
 * folder. Each edit takes the store path and a busy timeout, and the tests read the effects back
 * through game_by_id, history_query, history_lineups or a direct SELECT.
 */
#include <gtest/gtest.h>

#include "games/history_edits.h"
#include "games/history_queries.h"
#include "history_fixture.h"
#include "settings/database.h"
#include "support/store_connections.h"

namespace tarvo {
namespace {

using test::SeedGame;
using test::TempFolder;

// Lists the games columns in declaration order (by cid), so any added columns appear after the
// original ones.
std::vector<std::string> column_names(SQLite::Database& db) {
    std::vector<std::string> names;
    SQLite::Statement query(db, "SELECT name FROM pragma_table_info('games') ORDER BY cid");
    while (query.executeStep()) names.push_back(query.getColumn(0).getString());
    return names;
}

TEST(HistorySchema, MigratesAnOldStoreAndRepeatsHarmlessly) {
    TempFolder folder;
    {
        auto db = test::store_connection(folder.db());
        // The older table shape, which lacks match_id, realm, mmr and mmr_gain.
        db->exec("CREATE TABLE games (id INTEGER PRIMARY KEY AUTOINCREMENT, started_at INTEGER NOT NULL, "
                 "ended_at INTEGER, my_tag TEXT NOT NULL, my_race INTEGER NOT NULL, opponent TEXT NOT NULL, "
                 "opponent_race INTEGER NOT NULL, mode TEXT NOT NULL, result TEXT)");
        db->exec("INSERT INTO games (started_at, ended_at, my_tag, my_race, opponent, opponent_race, mode, result) "
                 "VALUES (10, 20, 'Old#1', 1, 'Foe', 2, '1v1', 'win')");
    }
    // Three runs on fresh connections: each run must succeed and leave the same 13 columns, so a
    // repeat adds nothing twice.
    for (int run = 0; run < 3; ++run) {
        auto db = test::store_connection(folder.db());
        ASSERT_TRUE(db);
        EXPECT_TRUE(games_ensure_schema(*db));
        EXPECT_EQ(column_names(*db),
                  (std::vector<std::string>{"id", "started_at", "ended_at", "my_tag", "my_race", "opponent",
                                            "opponent_race", "mode", "result", "match_id", "realm", "mmr", "mmr_gain"}));
    }
    // The row written before the migration keeps its data, and its new realm column reads back as
    // null.
    std::optional<GameRow> row = game_by_id(folder.db(), 1, kBusyTimeout);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->my_tag, "Old#1");
    EXPECT_EQ(row->realm, std::nullopt);
}

// A text file long enough to fill a database header. The schema check fails, closing reports 0
// rows and the lookup returns empty.
TEST(HistorySchema, FailsOnAStoreThatIsNotADatabase) {
    TempFolder folder;
    {
        std::FILE* file = std::fopen(folder.db().c_str(), "wb");
        std::fputs("this is not a database file, only text that fills its header and more", file);
        std::fclose(file);
    }
    auto db = test::store_connection(folder.db());
    ASSERT_TRUE(db);
    EXPECT_FALSE(games_ensure_schema(*db));
    EXPECT_EQ(games_close_unfinished(folder.db(), kBusyTimeout), 0);
    EXPECT_FALSE(game_by_id(folder.db(), 1, kBusyTimeout));
}

TEST(HistoryEdits, CloseResultsRatingsAndDelete) {
    TempFolder folder;
    int64_t open_a, open_b, done;
    {
        auto db = test::history_connection(folder.db());
        open_a = test::seed_game(*db, {.started_at = 100});
        open_b = test::seed_game(*db, {.started_at = 200});
        done = test::seed_game(*db, {.started_at = 300, .ended_at = 400, .result = "loss", .realm = "battlenet"});
        test::seed_player(*db, done, "Me#1", 1, 0, 0);
        test::seed_player(*db, done, "Foe#2", 2, 1, 1);
    }
    // The first call closes both open matches. The second finds none left open and returns 0.
    EXPECT_EQ(games_close_unfinished(folder.db(), kBusyTimeout), 2);
    EXPECT_EQ(games_close_unfinished(folder.db(), kBusyTimeout), 0);
    std::optional<GameRow> closed = game_by_id(folder.db(), open_b, kBusyTimeout);
    ASSERT_TRUE(closed);
    // A closed match gets its own start time as its end, and "unknown" as its result.
    EXPECT_EQ(closed->ended_at, 200);
    EXPECT_EQ(closed->result, "unknown");
    EXPECT_EQ(closed->realm, std::nullopt);

    // A match id containing a quote and SQL text is stored exactly as given, and the table
    // survives.
    game_set_result_and_match(folder.db(), open_a, GameOutcome::draw, "match-'; DROP TABLE games;--", kBusyTimeout);
    std::optional<GameRow> resolved = game_by_id(folder.db(), open_a, kBusyTimeout);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->result, "draw");
    EXPECT_EQ(resolved->match_id, "match-'; DROP TABLE games;--");

    game_set_mmr(folder.db(), open_a, 1534.5, -12.25, kBusyTimeout);
    {
        auto db = test::history_connection(folder.db());
        SQLite::Statement query(*db, "SELECT mmr, mmr_gain FROM games WHERE id = ?");
        query.bind(1, open_a);
        ASSERT_TRUE(query.executeStep());
        EXPECT_DOUBLE_EQ(query.getColumn(0).getDouble(), 1534.5);
        EXPECT_DOUBLE_EQ(query.getColumn(1).getDouble(), -12.25);
    }

    // A delete reports true only when it removes the row, and the lineup goes with it. A repeat
    // delete or an unknown id reports false.
    EXPECT_TRUE(game_delete(folder.db(), done, kBusyTimeout).deleted);
    EXPECT_FALSE(game_by_id(folder.db(), done, kBusyTimeout));
    EXPECT_TRUE(history_lineups(folder.db(), {GameRow{.id = done}}, kBusyTimeout).empty());
    EXPECT_FALSE(game_delete(folder.db(), done, kBusyTimeout).deleted);
    EXPECT_FALSE(game_delete(folder.db(), 9999, kBusyTimeout).deleted);
    // The two formerly open matches remain.
    EXPECT_EQ(history_query(folder.db(), HistoryFilter{}, 10, kBusyTimeout).size(), 2u);
}

// A path whose folder is missing: the edits report nothing done and create no folder.
TEST(HistoryEdits, MissingStoreChangesNothing) {
    TempFolder folder;
    std::string path = (folder.path() / "no" / "tarvo.db").string();
    EXPECT_EQ(games_close_unfinished(path, kBusyTimeout), 0);
    EXPECT_FALSE(game_delete(path, 1, kBusyTimeout).deleted);
    game_set_mmr(path, 1, 1, 1, kBusyTimeout);
    game_set_result_and_match(path, 1, GameOutcome::win, "x", kBusyTimeout);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "no"));
}

}  // namespace
}  // namespace tarvo
