/*
 * Checks the history queries on a small seeded store: ordering, the player text filter, date and
 * realm bounds, the page call that parses its own text inputs and loads lineups, rows that cannot
 * be read, and reads that fail while the store is locked. The fixture's five matches straddle both
 * ends of 1 May 2024, so inclusive and exclusive bounds give different rows. Only b_ has a lineup
 * of more than one player. Most tests pass the store path and let the code under test open its own
 * connection. The known-id tests pass a connection opened beforehand.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "games/civil_time.h"
#include "games/history_queries.h"
#include "history_fixture.h"
#include "support/store_connections.h"
#include "support/store_hold.h"

namespace tarvo {
namespace {

using test::SeedGame;
using test::TempFolder;

std::vector<int64_t> ids(const std::vector<GameRow>& rows) {
    std::vector<int64_t> out;
    for (const GameRow& row : rows) out.push_back(row.id);
    return out;
}

// Midnight at the start of 2024-05-01 in epoch seconds, with no zone applied.
const int64_t kMay1 = days_from_civil(2024, 5, 1) * 86400;

// Five matches across two days, three realms and a lineup with a third name.
class HistoryQueryTest : public ::testing::Test {
protected:
    HistoryQueryTest() {
        auto db = test::history_connection(folder_.db());
        // a_ starts one second before May 1, b_ exactly at it and c_ at its last second. d_ and e_
        // both start at the next midnight, so their order falls to id.
        a_ = test::seed_game(*db, {.started_at = kMay1 - 1, .ended_at = kMay1 + 600, .my_tag = "Me#1",
                                      .opponent = "Alpha#7", .result = "win", .realm = "battlenet"});
        b_ = test::seed_game(*db, {.started_at = kMay1, .ended_at = kMay1 + 700, .my_tag = "Me#1", .opponent = "",
                                      .result = "loss", .realm = "w3champions", .match_id = "m-1"});
        // c_ has no end and no result.
        c_ = test::seed_game(*db, {.started_at = kMay1 + 86399, .my_tag = "Me#1", .opponent = "Beta#1"});
        d_ = test::seed_game(*db, {.started_at = kMay1 + 86400, .ended_at = kMay1 + 87000, .my_tag = "Smurf#1",
                                      .opponent = "Gamma", .result = "unknown", .realm = "unknown"});
        e_ = test::seed_game(*db, {.started_at = kMay1 + 86400, .ended_at = kMay1 + 87100, .my_tag = "Me#1",
                                      .opponent = "Delta", .realm = "w3champions"});
        // The colours 0, 4 and 2 are inserted out of colour order, so the lineup test can check
        // sorting.
        test::seed_player(*db, b_, "Me#1", 1, 0, 0);
        test::seed_player(*db, b_, "Partner#1", 3, 0, 4);
        test::seed_player(*db, b_, "Zed", 2, 1, 2);
        test::seed_player(*db, e_, "Me#1", 1, 0, 1);
    }

    std::vector<int64_t> query(HistoryFilter filter, uint32_t limit = 100) {
        return ids(history_query(folder_.db(), filter, limit, kBusyTimeout));
    }

    TempFolder folder_;
    int64_t a_, b_, c_, d_, e_;
};

TEST_F(HistoryQueryTest, NewestFirstWithEqualStartsByIdDescending) {
    // d_ and e_ share a start, and the larger id e_ comes first.
    EXPECT_EQ(query({}), (std::vector<int64_t>{e_, d_, c_, b_, a_}));
    EXPECT_EQ(query({}, 2), (std::vector<int64_t>{e_, d_}));
    // A limit of 0 returns nothing.
    EXPECT_TRUE(query({}, 0).empty());
}

TEST_F(HistoryQueryTest, TextFindsTagOpponentOrLineupName) {
    struct Case {
        const char* text;
        std::vector<int64_t> expected;
    };
    const std::vector<Case> cases = {
        {"", {e_, d_, c_, b_, a_}},
        {" \t ", {e_, d_, c_, b_, a_}},
        {"#1", {e_, d_, c_, b_, a_}},      // every tag holds #1
        {"smurf", {d_}},                   // ASCII case is ignored
        {"  alpha ", {a_}},                // trimmed
        {"partner", {b_}},                 // only in the lineup
        {"zed", {b_}},
        {"_eta", {c_}},                    // "_" is a wildcard
        {"%ta", {e_, c_}},
        {"nobody", {}},
    };
    for (const Case& c : cases) {
        HistoryFilter filter;
        filter.text = c.text;
        EXPECT_EQ(query(filter), c.expected) << '"' << c.text << '"';
    }
}

TEST_F(HistoryQueryTest, DateBoundsAndRealms) {
    HistoryFilter may1;
    may1.from = kMay1;
    may1.to = kMay1 + 86400;
    // from is inclusive and to is exclusive: a_ at kMay1 - 1 and d_ and e_ at kMay1 + 86400 are
    // all left out.
    EXPECT_EQ(query(may1), (std::vector<int64_t>{c_, b_}));

    HistoryFilter w3c;
    w3c.realm = 2;
    EXPECT_EQ(query(w3c), (std::vector<int64_t>{e_, b_}));
    HistoryFilter others;
    others.realm = 1;  // battlenet, unknown and none
    // c_ has no realm and d_ is "unknown", and both count as other realms.
    EXPECT_EQ(query(others), (std::vector<int64_t>{d_, c_, a_}));
    others.realm = 0;
    // Realm 0 gives the same rows as 1 on this store.
    EXPECT_EQ(query(others), (std::vector<int64_t>{d_, c_, a_}));
}

TEST_F(HistoryQueryTest, PageReadsInputsAndLineups) {
    HistoryView view;
    view.db_path = folder_.db();
    view.to_text = "2024-05-01";  // inclusive: up to 23:59:59
    history_page(view);
    EXPECT_EQ(ids(view.rows), (std::vector<int64_t>{c_, b_, a_}));
    // A date given as the upper bound becomes the next midnight, so the whole day is included.
    EXPECT_EQ(view.filter.to, kMay1 + 86400);
    // e_ falls outside the range, so only b_'s lineup is loaded.
    ASSERT_EQ(view.lineups.size(), 1u);
    const std::vector<GamePlayerRow>& lineup = view.lineups[b_];
    ASSERT_EQ(lineup.size(), 3u);
    EXPECT_EQ(lineup[0].name, "Me#1");
    // Zed has colour 2 and Partner#1 has colour 4.
    EXPECT_EQ(lineup[1].name, "Zed");  // colour order
    EXPECT_EQ(lineup[2].name, "Partner#1");
    EXPECT_EQ(lineup[2].race, 3u);

    // Inputs that do not parse set no bound; the other bound still applies.
    for (const char* bad : {"05/01/2024", "2024-05", "2024-05-01-", ""}) {
        view.from_text = bad;
        // to_text is set again on each pass because history_page rewrites the filter from the text
        // fields.
        view.to_text = "2024-05-01";
        history_page(view);
        EXPECT_EQ(view.filter.from, std::nullopt) << bad;
        EXPECT_EQ(ids(view.rows), (std::vector<int64_t>{c_, b_, a_})) << bad;
    }
    // From May 2 leaves d_ and e_. The trimmed " delta" and realm 2 both narrow the result to e_.
    view.from_text = "2024-05-02";
    view.to_text = "";
    view.player_text = " delta";
    view.filter.realm = 2;
    history_page(view);
    EXPECT_EQ(ids(view.rows), (std::vector<int64_t>{e_}));
    EXPECT_EQ(view.lineups[e_].size(), 1u);

    view.player_text = "nobody";
    history_page(view);
    EXPECT_TRUE(view.rows.empty());
    // A page with no rows also clears the lineups left from the previous call.
    EXPECT_TRUE(view.lineups.empty());
}

TEST_F(HistoryQueryTest, UnreadableRowsAreSkippedAndNamedOncePerQuery) {
    {
        auto db = test::history_connection(folder_.db());
        // A race of -1 and a name stored as a blob make two more lineup rows for b_. Both are
        // skipped, so the lineup still has 3 players.
        test::seed_player(*db, b_, "Bad race", -1, 1, 7);
        db->exec("INSERT INTO game_players (game_id, name, race, team, color, is_ai) VALUES (" + std::to_string(b_) +
                 ", X'00', 1, 1, 8, 0)");
    }
    EXPECT_EQ(history_lineups(folder_.db(), history_query(folder_.db(), {}, 100, kBusyTimeout), kBusyTimeout)[b_].size(),
              3u);

    int64_t wide_race = 0;
    {
        auto db = test::history_connection(folder_.db());
        // 1 << 32 is 4294967296, which does not fit a race number.
        wide_race = test::seed_game(*db, {.started_at = 0, .ended_at = 1, .my_race = 1ll << 32});
        // This row with opponent_race -1 is also left out of both results, and the stderr
        // expectation shows no message for it.
        test::seed_game(*db, {.started_at = -5, .ended_at = 1, .opponent_race = -1});
    }
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(query({}), (std::vector<int64_t>{e_, d_, c_, b_, a_}));
    EXPECT_EQ(ids(games_unresolved(folder_.db(), 5, kBusyTimeout).value()), (std::vector<int64_t>{e_, d_}));
    // The bad row is named once by history_query and once by games_unresolved.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              fmt::format("games: row {0} cannot be read: my_race is 4294967296, not a race number\n"
                          "games: row {0} cannot be read: my_race is 4294967296, not a race number\n",
                          wide_race));
}

TEST_F(HistoryQueryTest, UnresolvedKnownIdsAndSingleRows) {
    // The open c_ is left out.
    EXPECT_EQ(ids(games_unresolved(folder_.db(), 5, kBusyTimeout).value()), (std::vector<int64_t>{e_, d_}));
    EXPECT_EQ(games_unresolved(folder_.db(), 1, kBusyTimeout)->size(), 1u);

    auto db = test::history_connection(folder_.db());
    // Only b_ carries a match id.
    EXPECT_EQ(games_known_match_ids(*db).value(), (std::set<std::string>{"m-1"}));

    std::optional<GameRow> row = game_by_id(folder_.db(), b_, kBusyTimeout);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->started_at, kMay1);
    EXPECT_EQ(row->ended_at, kMay1 + 700);
    EXPECT_EQ(row->result, "loss");
    EXPECT_EQ(row->realm, "w3champions");
    EXPECT_EQ(row->match_id, "m-1");
    EXPECT_EQ(row->opponent, "");
    // An id that does not exist gives an empty optional, not an error.
    EXPECT_FALSE(game_by_id(folder_.db(), 12345, kBusyTimeout));
}

// A read that fails is no answer: the ids and the unresolved rows say so
// rather than "none", whether the store fails at the open or after it. A
// stored id that is not text (written by another tool) is skipped alone.
TEST_F(HistoryQueryTest, ReadsThatFailAreUnknownAndAnIdThatIsNotTextIsSkipped) {
    auto db = test::history_connection(folder_.db());
    // A blob id is skipped on its own, and d_'s text id is still listed.
    db->exec("UPDATE games SET match_id = X'6D2D32' WHERE id = " + std::to_string(a_));
    db->exec("UPDATE games SET match_id = 'm-3' WHERE id = " + std::to_string(d_));
    EXPECT_EQ(games_known_match_ids(*db).value(), (std::set<std::string>{"m-1", "m-3"}));

    test::StoreHold hold(folder_.db(), test::StoreHold::Kind::blocks_reads);
    // A connection opened before the hold still fails once reads are blocked.
    Result<std::set<std::string>> known = games_known_match_ids(*db);  // opened before the hold
    EXPECT_FALSE(known);
    EXPECT_EQ(known.error(), "database is locked");
    // The 50 ms busy timeout keeps the wait for the lock short.
    Result<std::vector<GameRow>> unresolved = games_unresolved(folder_.db(), 5, std::chrono::milliseconds(50));
    EXPECT_FALSE(unresolved);
    EXPECT_EQ(unresolved.error(), "database is locked");
}

TEST(HistoryQuery, KnownIdsWithoutTableAreEmpty) {
    TempFolder folder;
    auto db = test::store_connection(folder.db());
    ASSERT_TRUE(db);
    // A store without the games table gives an empty set, and the next line shows the read does
    // not create the table.
    EXPECT_TRUE(games_known_match_ids(*db)->empty());
    EXPECT_FALSE(db->tableExists("games"));
}

TEST(HistoryQuery, ListsTheNewest500Of600) {
    TempFolder folder;
    {
        auto db = test::history_connection(folder.db());
        SQLite::Transaction transaction(*db);
        // started_at i / 2 makes pairs of rows share each start. The ids run from 1 to 600.
        for (int i = 0; i < 600; ++i) test::seed_game(*db, {.started_at = i / 2});
        transaction.commit();
    }
    HistoryView view;
    view.db_path = folder.db();
    history_page(view);
    // history_page lists at most 500 rows.
    ASSERT_EQ(view.rows.size(), 500u);
    EXPECT_EQ(view.rows.front().id, 600);
    // Ids 600 and 599 share a start, and the higher id comes first.
    EXPECT_EQ(view.rows[1].id, 599);
    // The oldest 100 rows, ids 1 to 100, are left out.
    EXPECT_EQ(view.rows.back().id, 101);
}

}  // namespace
}  // namespace tarvo
