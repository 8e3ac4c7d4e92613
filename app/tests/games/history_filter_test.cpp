// The player filter of the history page against a plain LIKE test of every
// match: the same rows whether it looks the names up or scans, after every
// kind of write, and on stores that lack the table of names or part of it.
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/text.h"
#include "games/game_recorder.h"
#include "games/history_edits.h"
#include "games/history_queries.h"
#include "history_fixture.h"
#include "support/plain_history_store.h"
#include "support/store_connections.h"

namespace tarvo {
namespace {

using test::TempFolder;

// What the filter means: every match whose tag, opponent or lineup name is
// LIKE "%text%", newest first, tested row by row on the store itself.
std::vector<int64_t> reference_ids(const std::string& path, const std::string& text, const HistoryFilter& bounds) {
    std::string sql =
        "SELECT id FROM games WHERE (my_tag LIKE ?1 OR opponent LIKE ?1 OR EXISTS (SELECT 1 FROM game_players gp "
        "WHERE gp.game_id = games.id AND gp.name LIKE ?1))";
    if (bounds.from) sql += " AND started_at >= ?2";
    if (bounds.realm == 2) sql += " AND realm = 'w3champions'";
    else if (bounds.realm != kRealmFilterAny) sql += " AND (realm IS NULL OR realm != 'w3champions')";
    sql += " ORDER BY started_at DESC, id DESC LIMIT 500";
    SQLite::Database db(path, SQLite::OPEN_READONLY);
    SQLite::Statement query(db, sql);
    query.bind(1, "%" + std::string(trim_white_space(text)) + "%");
    if (bounds.from) query.bind(2, *bounds.from);
    std::vector<int64_t> ids;
    while (query.executeStep()) ids.push_back(query.getColumn(0).getInt64());
    return ids;
}

std::vector<int64_t> page_ids(const std::string& path, const std::string& text, const HistoryFilter& bounds) {
    HistoryView view;
    view.db_path = path;
    view.player_text = text;
    view.filter.realm = bounds.realm;
    if (bounds.from) view.from_text = fmt::format("1970-01-{:02}", *bounds.from / 86400 + 1);
    history_page(view);
    std::vector<int64_t> ids;
    for (const GameRow& row : view.rows) ids.push_back(row.id);
    return ids;
}

// Short texts, wildcards, letter case, and names that stand only in a
// lineup, only as the opponent or only as the tag. "Foe" hits more names
// than are looked up one by one, "me" more rows: both are scanned.
const char* const kTexts[] = {
    "a",           "A",        "e",          "é",          "É",        "#",           "1",         "7",
    "ab",          "oN",       "#1",         "_",          "%",        "__",          "%%",        "_%_",
    "1%3",         "e_#",      "%sure",      "0_5",        "100%",     "only-lineup", "ONLY-LINEUP", "only-opp",
    "Only-Tag",    "mixed",    "MiXeD.CASE", "blob",       "lob#8",    "renamed",     "ghost",     "Foe",
    "foe#1",       "Foe#12",   "Foe#123",    " foe#2345 ", "Foe#5%",   "me",          "Me#1",      "zz",
    "no such one",
};

void expect_filter_matches_reference(const std::string& path, const char* state) {
    const int64_t day3 = 2 * 86400;
    HistoryFilter any;
    HistoryFilter ladder;
    ladder.realm = 2;
    HistoryFilter others;
    others.realm = 1;
    HistoryFilter late;
    late.from = day3;
    for (const HistoryFilter& bounds : {any, ladder, others, late}) {
        for (const char* text : kTexts) {
            EXPECT_EQ(page_ids(path, text, bounds), reference_ids(path, text, bounds))
                << state << ", text \"" << text << "\", realm " << int{bounds.realm}
                << (bounds.from ? ", from day 3" : "");
        }
    }
}

int64_t scalar(const std::string& path, const std::string& sql) {
    SQLite::Database db(path, SQLite::OPEN_READONLY);
    SQLite::Statement query(db, sql);
    query.executeStep();
    return query.getColumn(0).getInt64();
}

// A few hand-made matches and 2,100 against "Foe#<n>" over four days, one
// in seven of those without a lineup.
class HistoryFilterTest : public ::testing::Test {
protected:
    HistoryFilterTest() {
        auto db = test::history_connection(path());
        SQLite::Transaction transaction(*db);
        only_lineup_ = test::seed_game(*db, {.started_at = 100, .my_tag = "Me#1", .opponent = "Only-Opp#9",
                                             .realm = "battlenet"});
        test::seed_player(*db, only_lineup_, "Me#1", 1, 0, 0);
        test::seed_player(*db, only_lineup_, "Only-Lineup#3", 2, 0, 1);
        only_tag_ = test::seed_game(*db, {.started_at = 200, .my_tag = "Only-Tag#5", .opponent = ""});
        mixed_ = test::seed_game(*db, {.started_at = 300, .my_tag = "Me#1", .opponent = "MiXeD.Case#4",
                                       .realm = "w3champions"});
        test::seed_player(*db, mixed_, "100%Sure", 3, 1, 2);
        test::seed_player(*db, mixed_, "50_50", 4, 1, 3);
        blob_ = test::seed_game(*db, {.started_at = 86400 * 3, .my_tag = "Me#1", .opponent = "Élan#2"});
        db->exec("INSERT INTO game_players (game_id, name, race, team, color, is_ai) VALUES (" +
                 std::to_string(blob_) + ", CAST('Blob#8' AS BLOB), 1, 1, 1, 0)");
        for (int i = 0; i < 2100; ++i) {
            std::string foe = "Foe#" + std::to_string(i);
            int64_t id = test::seed_game(*db, {.started_at = 400 + i * 160, .my_tag = "Me#1", .opponent = foe,
                                               .realm = i % 3 == 0 ? "w3champions" : "battlenet"});
            if (i % 7 == 0) continue;
            test::seed_player(*db, id, "Me#1", 1, 0, 0);
            test::seed_player(*db, id, foe, 2, 1, 1);
        }
        transaction.commit();
    }

    std::string path() const { return folder_.db(); }

    TempFolder folder_;
    int64_t only_lineup_ = 0, only_tag_ = 0, mixed_ = 0, blob_ = 0;
};

TEST_F(HistoryFilterTest, GivesTheRowsOfAPlainLikeAfterInsertsEditsAndDeletes) {
    expect_filter_matches_reference(path(), "as seeded");

    // The recorder replaces a lineup entry that shares a colour: the name it
    // replaced stays in the table of names and must find nothing.
    GameRecorder recorder;
    recorder.db_path = path();
    const std::vector<RosterPlayer> roster = {{.name = "Me#1", .team = 0, .color = 0},
                                              {.name = "Replaced#1", .team = 1, .color = 5},
                                              {.name = "Abby#1", .team = 1, .color = 5}};
    game_record_roster(recorder, true, "Me#1", roster, "1v1", 86400 * 3 + 60, Realm::w3champions);
    game_finish(recorder, 86400 * 3 + 900);
    expect_filter_matches_reference(path(), "after recording");

    test::exec_plain(path(), "UPDATE games SET opponent = 'Renamed#1' WHERE opponent = 'Only-Opp#9'");
    test::exec_plain(path(), "UPDATE games SET my_tag = 'Renamed#2' WHERE id = " + std::to_string(only_tag_));
    test::exec_plain(path(), "UPDATE game_players SET name = 'Renamed#3' WHERE name = '50_50'");
    test::exec_plain(path(), "UPDATE game_players SET name = 'Ghost#1' WHERE name = 'Foe#1234'");
    expect_filter_matches_reference(path(), "after edits");

    // The program's own deletion takes the names it leaves unused out of the
    // table; other writers' deletions leave them there.
    EXPECT_TRUE(game_delete(path(), only_lineup_, kBusyTimeout).deleted);
    EXPECT_TRUE(game_delete(path(), blob_, kBusyTimeout).deleted);
    test::exec_plain(path(), "DELETE FROM game_players WHERE name LIKE 'Foe#12%'");
    test::exec_plain(path(), "DELETE FROM game_players WHERE game_id IN (SELECT id FROM games WHERE opponent LIKE "
                             "'Foe#5%'); DELETE FROM games WHERE opponent LIKE 'Foe#5%'");
    expect_filter_matches_reference(path(), "after deletes");
    EXPECT_EQ(scalar(path(), "SELECT COUNT(*) FROM history_names WHERE name IN ('Only-Lineup#3', 'Renamed#1', "
                             "'Élan#2') OR typeof(name) = 'blob'"),
              0);
}

TEST(HistoryFilter, AStoreWithoutTheTableOfNamesGetsItWhenOpened) {
    struct Case {
        const char* name;
        const char* damage;  // run on a store that had the whole table
    } cases[] = {
        {"store from before the table", nullptr},
        {"a trigger dropped", "DROP TRIGGER history_names_players_insert"},
        {"opponent index dropped", "DROP INDEX games_opponent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        test::write_plain_history(folder.db(), 40);
        if (c.damage) {
            EXPECT_NE(test::history_connection(folder.db()), nullptr);
            test::exec_plain(folder.db(), c.damage);
        }
        // Written while nothing keeps the table up to date.
        test::exec_plain(folder.db(), "INSERT INTO games (id, started_at, ended_at, my_tag, my_race, opponent, "
                                      "opponent_race, mode, result) VALUES (41, 1, 2, 'Me#1', 1, 'Late#1', 2, "
                                      "'1v1', 'win'); INSERT INTO game_players VALUES (41, 'Ghost#7', 1, 0, 3, 0)");
        for (const char* text : {"ghost", "late", "foe#1", "_", "Me"})
            EXPECT_EQ(page_ids(folder.db(), text, {}), reference_ids(folder.db(), text, {})) << text;
        EXPECT_EQ(scalar(folder.db(), "SELECT COUNT(*) FROM history_names WHERE name IN ('Ghost#7', 'Late#1')"), 2);
    }
}

}  // namespace
}  // namespace tarvo
