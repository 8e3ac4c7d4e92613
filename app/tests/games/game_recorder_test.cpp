/*
 * Drives GameRecorder through game_record_roster with hand-built rosters and poll times, then
 * reads the store back to check what each match leaves. A poll with the user tagged and in a match
 * opens a match or continues it. Polls where the user is absent start a three-second grace, after
 * which the match is finished and its id returned. The recorder's fields carry state from poll to
 * poll, so each test's polls must run in time order on one recorder. Later tests cover outcomes
 * per realm, and stores that refuse writes and must be reported once per match.
 */
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "games/game_recorder.h"
#include "games/history_edits.h"
#include "games/history_queries.h"
#include "history_fixture.h"
#include "support/store_connections.h"
#include "support/unprivileged.h"

namespace tarvo {
namespace {

using test::TempFolder;

// Builds a roster entry with the given name, team, colour and race, leaving every other field at
// its default; race defaults to 1.
RosterPlayer player(std::string name, uint32_t team, uint32_t color, uint32_t race = 1) {
    RosterPlayer p;
    p.name = std::move(name);
    p.team = team;
    p.color = color;
    p.race = race;
    return p;
}

// A duel: the user on team 0 and one foe on team 1, with different races so my_race and
// opponent_race can be told apart.
const std::vector<RosterPlayer> kDuel = {player("Me#1", 0, 0, 1), player("Foe#2", 1, 1, 4)};

class RecorderTest : public ::testing::Test {
protected:
    // The store path must be set before the first poll, since every write goes to it.
    RecorderTest() { recorder_.db_path = folder_.db(); }

    std::optional<int64_t> poll(const std::vector<RosterPlayer>& roster, int64_t now, Realm realm = Realm::battlenet,
                                const std::string& tag = "Me#1") {
        // The in-match flag is derived from the roster being non-empty, so an empty roster reads
        // as the user not being in a match.
        return game_record_roster(recorder_, !roster.empty(), tag, roster, "1v1", now, realm);
    }
    std::optional<int64_t> absent(int64_t now) { return poll({}, now); }

    // Rows come back newest first, as the two-match test shows: index 0 holds the later start.
    std::vector<GameRow> rows() { return history_query(folder_.db(), HistoryFilter{}, 100, kBusyTimeout); }

    TempFolder folder_;
    GameRecorder recorder_;
};

TEST_F(RecorderTest, RecordsAMatchWithItsLineupAndHeadlineSides) {
    std::vector<RosterPlayer> roster = {player("ME#1", 0, 0, 2), player("Ally", 0, 2, 3), player("Foe#2", 1, 3, 4),
                                        player("Other", 1, 5, 1)};
    // Opening a match finishes nothing, so the poll returns no id even though a row is written.
    EXPECT_EQ(poll(roster, 1000), std::nullopt);
    ASSERT_TRUE(recorder_.roster_key);
    // The key is the roster's names sorted and joined by '|', in the roster's own case. "ME#1"
    // still matches the tag "Me#1", so the tag lookup ignores case.
    EXPECT_EQ(*recorder_.roster_key, "Ally|Foe#2|ME#1|Other");

    std::vector<GameRow> games = rows();
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].id, recorder_.open_id);
    EXPECT_EQ(games[0].started_at, 1000);
    EXPECT_EQ(games[0].ended_at, std::nullopt);
    EXPECT_EQ(games[0].my_tag, "Me#1");  // as passed, not in the roster's case
    // my_race comes from the roster entry matched by the tag; the opponent fields come from a
    // player on the other team, here Foe#2 with race 4.
    EXPECT_EQ(games[0].my_race, 2u);
    EXPECT_EQ(games[0].opponent, "Foe#2");
    EXPECT_EQ(games[0].opponent_race, 4u);
    EXPECT_EQ(games[0].mode, "1v1");
    EXPECT_EQ(games[0].result, std::nullopt);

    Lineups lineups = history_lineups(folder_.db(), games, kBusyTimeout);
    ASSERT_EQ(lineups[games[0].id].size(), 4u);
    EXPECT_EQ(lineups[games[0].id][1].name, "Ally");
    EXPECT_EQ(lineups[games[0].id][1].color, 2u);
}

// The grace counts from the first absent poll. Absent at 110, then 112 is only 2 s. The return at
// 112 cancels it, a new grace starts at 113, and 116 is 3 s later, so the match finishes with
// ended_at 116, the finishing poll's time.
TEST_F(RecorderTest, LeaveGraceNeedsThreeSeconds) {
    poll(kDuel, 100);
    EXPECT_EQ(absent(110), std::nullopt);
    EXPECT_EQ(absent(112), std::nullopt);  // gone for 2 s: still open
    EXPECT_EQ(poll(kDuel, 112), std::nullopt);  // back: the leave is cancelled
    EXPECT_FALSE(recorder_.leave_pending);
    EXPECT_EQ(absent(113), std::nullopt);  // a new grace starts here
    EXPECT_EQ(absent(115), std::nullopt);
    int64_t id = recorder_.open_id;
    EXPECT_EQ(absent(116), id);  // gone for 3 s: finished
    EXPECT_FALSE(recorder_.roster_key);
    EXPECT_EQ(rows()[0].ended_at, 116);
    EXPECT_EQ(absent(200), std::nullopt);  // idle: nothing happens
    EXPECT_EQ(rows().size(), 1u);
}

// The grace starts at 200. A poll at 50 runs backwards in time and neither finishes the match nor
// restarts the grace, so the match finishes at 203, 3 s after 200.
TEST_F(RecorderTest, ClockSetBackwardsOnlyDelaysTheFinish) {
    poll(kDuel, 100);
    absent(200);
    EXPECT_EQ(absent(50), std::nullopt);
    EXPECT_EQ(absent(202), std::nullopt);
    EXPECT_TRUE(absent(203));
}

// Because the key is sorted, reordering the same names keeps the same open_id and writes no second
// row.
TEST_F(RecorderTest, SameNamesInAnotherOrderAreTheSameMatch) {
    poll(kDuel, 100);
    int64_t id = recorder_.open_id;
    poll({kDuel[1], kDuel[0]}, 101);
    EXPECT_EQ(recorder_.open_id, id);
    EXPECT_EQ(rows().size(), 1u);
}

// A different key finishes the old match and opens a new one in the same poll. The return value is
// the old id, and the old ended_at equals the new started_at, 150.
TEST_F(RecorderTest, AChangedNameFinishesAndRecordsInOneStep) {
    poll(kDuel, 100);
    int64_t first = recorder_.open_id;
    EXPECT_EQ(poll({player("Me#1", 0, 0), player("Foe#3", 1, 1)}, 150), first);
    EXPECT_NE(recorder_.open_id, first);
    std::vector<GameRow> games = rows();
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[0].started_at, 150);
    EXPECT_EQ(games[0].opponent, "Foe#3");
    EXPECT_EQ(games[1].ended_at, 150);
}

// A roster with a computer player never opens a match. While one is open, it starts the grace like
// absence: 201 to 204 is 3 s.
TEST_F(RecorderTest, AnyComputerPlayerMeansNoMatch) {
    std::vector<RosterPlayer> versus_ai = {player("Me#1", 0, 0), player("", 1, 1)};
    versus_ai[1].is_ai = true;
    EXPECT_EQ(poll(versus_ai, 100), std::nullopt);
    EXPECT_TRUE(rows().empty());

    // With a match open, a roster with a computer player counts as the user being absent.
    poll(kDuel, 200);
    int64_t id = recorder_.open_id;
    poll(versus_ai, 201);
    poll(versus_ai, 203);
    EXPECT_EQ(poll(versus_ai, 204), id);
    EXPECT_EQ(rows().size(), 1u);
}

// Three separate ways to be absent: not in a match, an empty tag, and a tag found nowhere in the
// roster.
TEST_F(RecorderTest, AbsentUnlessTaggedAndInMatch) {
    EXPECT_EQ(game_record_roster(recorder_, false, "Me#1", kDuel, "1v1", 100, Realm::battlenet), std::nullopt);
    EXPECT_EQ(game_record_roster(recorder_, true, "", kDuel, "1v1", 100, Realm::battlenet), std::nullopt);
    EXPECT_EQ(game_record_roster(recorder_, true, "Someone#9", kDuel, "1v1", 100, Realm::battlenet), std::nullopt);
    EXPECT_TRUE(rows().empty());
}

// With no second team the opponent is empty with race 0, and the outcome stays undecided.
TEST_F(RecorderTest, OneTeamMeansNoOpponent) {
    poll({player("Me#1", 0, 0), player("Friend", 0, 1)}, 100);
    std::vector<GameRow> games = rows();
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].opponent, "");
    EXPECT_EQ(games[0].opponent_race, 0u);
    poll({player("Me#1", 0, 0), player("Friend", 0, 1)}, 101);
    EXPECT_EQ(recorder_.outcome, GameOutcome::undecided);
}

TEST_F(RecorderTest, SameColourTwiceKeepsTheLater) {
    // Two entries share colour 1, and only the later one is kept in the lineup, so two players are
    // stored, not three.
    poll({player("Me#1", 0, 0), player("Foe#2", 1, 1), player("Late", 1, 1, 3)}, 100);
    Lineups lineups = history_lineups(folder_.db(), rows(), kBusyTimeout);
    ASSERT_EQ(lineups.size(), 1u);
    const std::vector<GamePlayerRow>& lineup = lineups.begin()->second;
    ASSERT_EQ(lineup.size(), 2u);
    EXPECT_EQ(lineup[1].name, "Late");
    EXPECT_EQ(lineup[1].race, 3u);
}

// An unknown realm never replaces a known one, and battlenet never replaces w3champions. The
// finish at 108, 3 s after 105, writes the held realm and then resets it.
TEST_F(RecorderTest, RealmZeroNeverOverwritesAndW3ChampionsStays) {
    poll(kDuel, 100, Realm::unknown);
    EXPECT_EQ(recorder_.realm, Realm::unknown);
    poll(kDuel, 101, Realm::battlenet);
    EXPECT_EQ(recorder_.realm, Realm::battlenet);
    poll(kDuel, 102, Realm::unknown);
    EXPECT_EQ(recorder_.realm, Realm::battlenet);
    poll(kDuel, 103, Realm::w3champions);
    poll(kDuel, 104, Realm::battlenet);
    EXPECT_EQ(recorder_.realm, Realm::w3champions);
    absent(105);
    absent(108);
    EXPECT_EQ(rows()[0].realm, "w3champions");
    EXPECT_EQ(recorder_.realm, Realm::unknown);  // reset for the next match
}

// How a match ends, per realm: who left first decides, an undecided end is a
// loss except on W3Champions, whose ladder supplies the result later.
TEST_F(RecorderTest, OutcomeTextPerRealm) {
    struct Case {
        Realm realm;
        bool opponents_leave_first;
        const char* result;
        const char* realm_text;
    };
    const Case cases[] = {
        {Realm::battlenet, false, "loss", "battlenet"},
        {Realm::w3champions, false, "unknown", "w3champions"},
        {Realm::unknown, false, "loss", "unknown"},
        {Realm::battlenet, true, "win", "battlenet"},
        {Realm::w3champions, true, "win", "w3champions"},
    };
    // Each case opens a new match at now, starts the grace at now+3 and finishes it at now+6.
    // Stepping now by 100 keeps the cases from touching.
    int64_t now = 1000;
    for (const Case& c : cases) {
        poll(kDuel, now, c.realm);
        if (c.opponents_leave_first) {
            std::vector<RosterPlayer> left = kDuel;
            // Only the foe has left while the user is still present, which decides a win at once.
            left[1].left = true;
            poll(left, now + 1, c.realm);
            EXPECT_EQ(recorder_.outcome, GameOutcome::win);
            // The user's side leaving later does not revise a decided outcome.
            left[0].left = true;
            left[1].left = false;
            poll(left, now + 2, c.realm);
        }
        absent(now + 3);
        std::optional<int64_t> id = absent(now + 6);
        ASSERT_TRUE(id);
        std::optional<GameRow> row = game_by_id(folder_.db(), *id, kBusyTimeout);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->result, c.result) << c.realm_text << " " << c.opponents_leave_first;
        EXPECT_EQ(row->realm, c.realm_text);
        now += 100;
    }
}

// A match seen in one poll only (the program started just before it closed)
// is decided by that poll's roster, as a later poll would decide it.
TEST_F(RecorderTest, OnlyPollDecidesTheOutcome) {
    struct Case {
        Realm realm;
        bool me_left;
        bool foe_left;
        const char* result;
    };
    const Case cases[] = {
        {Realm::battlenet, false, true, "win"},    {Realm::w3champions, false, true, "win"},
        {Realm::battlenet, true, false, "loss"},   {Realm::w3champions, true, false, "loss"},
        {Realm::battlenet, false, false, "loss"},  {Realm::w3champions, false, false, "unknown"},
    };
    // Each case has just one roster poll before the grace, so that poll alone must decide the
    // result.
    int64_t now = 1000;
    for (const Case& c : cases) {
        std::vector<RosterPlayer> roster = kDuel;
        roster[0].left = c.me_left;
        roster[1].left = c.foe_left;
        poll(roster, now, c.realm);
        absent(now + 1);
        std::optional<int64_t> id = absent(now + 4);
        ASSERT_TRUE(id);
        std::optional<GameRow> row = game_by_id(folder_.db(), *id, kBusyTimeout);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->result, c.result) << realm_text(c.realm) << " me_left " << c.me_left << " foe_left " << c.foe_left;
        now += 100;
    }
}

// Rows finished before one poll could decide keep the result they were given.
TEST_F(RecorderTest, StoredOnePollLossesKeepTheirResult) {
    // The seeded row is already finished, so closing unfinished rows touches nothing and returns
    // 0.
    int64_t stored = 0;
    {
        auto db = test::history_connection(folder_.db());
        stored = test::seed_game(*db, {.started_at = 100, .ended_at = 103, .result = "loss", .realm = "battlenet"});
    }
    ASSERT_EQ(games_close_unfinished(folder_.db(), kBusyTimeout), 0);
    std::vector<RosterPlayer> won = kDuel;
    won[1].left = true;
    poll(won, 200);
    absent(201);
    std::optional<int64_t> id = absent(204);
    ASSERT_TRUE(id);
    EXPECT_EQ(game_by_id(folder_.db(), *id, kBusyTimeout)->result, "win");
    // The new win must leave the earlier stored loss unchanged.
    EXPECT_EQ(game_by_id(folder_.db(), stored, kBusyTimeout)->result, "loss");
}

// The tag is matched without case. It is a win when every opponent has left and someone on the
// user's side remains. It is a loss when the user's side has all left and an opponent remains.
// Otherwise, or when the tag is not found, it is undecided.
TEST(OutcomeFromRoster, WhoIsStillPresent) {
    auto roster = [](bool me_left, bool ally_left, bool foe_left) {
        std::vector<RosterPlayer> r = {player("Me#1", 0, 0), player("Ally", 0, 1), player("Foe", 1, 2)};
        r[0].left = me_left;
        r[1].left = ally_left;
        r[2].left = foe_left;
        return r;
    };
    EXPECT_EQ(outcome_from_roster(roster(false, false, false), "me#1"), GameOutcome::undecided);
    EXPECT_EQ(outcome_from_roster(roster(false, false, true), "me#1"), GameOutcome::win);
    EXPECT_EQ(outcome_from_roster(roster(true, false, true), "me#1"), GameOutcome::win);  // an ally stays
    EXPECT_EQ(outcome_from_roster(roster(true, true, false), "me#1"), GameOutcome::loss);
    EXPECT_EQ(outcome_from_roster(roster(true, true, true), "me#1"), GameOutcome::undecided);
    EXPECT_EQ(outcome_from_roster(roster(false, false, true), "nobody"), GameOutcome::undecided);
}

// A finish whose update does not reach the row is not reported as finished,
// and the recorder is cleared all the same.
TEST_F(RecorderTest, FailedFinishIsNotReported) {
    poll(kDuel, 100);
    {
        auto db = test::history_connection(folder_.db());
        // The trigger aborts every update on games, so the finishing update cannot reach the row.
        db->exec("CREATE TRIGGER no_updates BEFORE UPDATE ON games BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    absent(101);
    // The grace ends at 104, but the failed update means no id is returned, while roster_key is
    // still cleared.
    EXPECT_EQ(absent(104), std::nullopt);
    EXPECT_FALSE(recorder_.roster_key);
    EXPECT_EQ(rows()[0].ended_at, std::nullopt);  // closed at the next start instead

    // A row removed while open (a replay discard, a command-line delete) is not finished either.
    test::history_connection(folder_.db())->exec("DROP TRIGGER no_updates");
    poll({player("Me#1", 0, 0), player("Foe#5", 1, 1)}, 200);
    // Deleting the open row makes the later finish update match no row, so it too goes unreported.
    game_delete(folder_.db(), recorder_.open_id, kBusyTimeout);
    absent(201);
    EXPECT_EQ(absent(204), std::nullopt);
    EXPECT_FALSE(recorder_.roster_key);
}

// A match of 13 s polled four times a second from `start`, then the grace:
// what the recording wrote on standard error, and whether any step reported
// a finished match.
std::string play_polled_match(GameRecorder& recorder, int64_t start, bool& finished) {
    testing::internal::CaptureStderr();
    finished = false;
    // 52 polls at four a second, with poll / 4 giving times start to start+12. The absent polls
    // from start+13 start the grace, which finishes at start+16; the loop runs to start+17 to see
    // that nothing happens after.
    for (int poll = 0; poll < 52; ++poll) {
        finished |= game_record_roster(recorder, true, "Me#1", kDuel, "1v1", start + poll / 4, Realm::battlenet)
                        .has_value();
    }
    for (int64_t second = start + 13; second <= start + 17; ++second) {
        finished |= game_record_roster(recorder, false, "Me#1", {}, "1v1", second, Realm::battlenet).has_value();
    }
    return testing::internal::GetCapturedStderr();
}

// The line the recorder writes to standard error for a match it could not store, naming the foe
// and the store's reason.
std::string not_recorded_line(const std::string& reason) {
    return "games: the match against Foe#2 cannot be written: " + reason + " - not recorded\n";
}

// A store that refuses a match's first write for good is said once for the
// whole match, not once a poll: the match is open but not recorded, and its
// end writes nothing. Once the store is mended the next match is recorded.
TEST_F(RecorderTest, AMatchTheStoreRefusesForGoodIsSaidOnceAndTheNextMatchTriesAgain) {
    const struct Case {
        const char* what;
        std::function<std::string(TempFolder&)> refuse;  // the store's path
        std::function<void(TempFolder&)> mend;
        std::string reason;
    } cases[] = {
        {"a statement the store refuses",
         [](TempFolder& folder) {
             test::history_connection(folder.db())
                 ->exec("CREATE TRIGGER no_inserts BEFORE INSERT ON games BEGIN SELECT RAISE(ABORT, 'refused'); END");
             return folder.db();
         },
         [](TempFolder& folder) { test::history_connection(folder.db())->exec("DROP TRIGGER no_inserts"); }, "refused"},
        {"a file that is not a database",
         [](TempFolder& folder) {
             // 4096 bytes of one repeated value, which SQLite does not accept as a database file.
             std::ofstream(folder.db(), std::ios::binary) << std::string(4096, '\x5a');
             return folder.db();
         },
         [](TempFolder& folder) { std::filesystem::remove(folder.db()); }, "file is not a database"},
        {"a folder that is not there",
         [](TempFolder& folder) { return (folder.path() / "missing" / "tarvo.db").string(); },
         [](TempFolder& folder) { std::filesystem::create_directory(folder.path() / "missing"); },
         "unable to open database file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        GameRecorder recorder;
        // refuse returns the path the recorder must use, which for the missing-folder case is not
        // the folder's own store.
        recorder.db_path = c.refuse(folder);
        bool finished = true;
        // Across 52 polls plus the grace only one line appears, no poll reports a finish, and the
        // recorder ends idle with nothing left unwritten.
        EXPECT_EQ(play_polled_match(recorder, 100, finished), not_recorded_line(c.reason));
        EXPECT_FALSE(finished);
        EXPECT_FALSE(recorder.roster_key);
        EXPECT_TRUE(recorder.unwritten.empty());

        c.mend(folder);
        // The same recorder, once the store is mended, writes the next match with no line on
        // standard error. It ends at 216, start 200 plus the 16 s traced above.
        EXPECT_EQ(play_polled_match(recorder, 200, finished), "");
        EXPECT_TRUE(finished);
        std::vector<GameRow> games = history_query(recorder.db_path, HistoryFilter{}, 10, kBusyTimeout);
        ASSERT_EQ(games.size(), 1u);
        EXPECT_EQ(games[0].started_at, 200);
        EXPECT_EQ(games[0].ended_at, 216);
    }
}

// The same for a store its user cannot write, as after one run with sudo: one
// line a match, and nothing written.
TEST_F(RecorderTest, AStoreTheUserCannotWriteIsSaidOnceAMatch) {
    // With mode 0755 only the folder's owner can create files there, such as a journal beside the
    // store.
    std::filesystem::permissions(folder_.path(), std::filesystem::perms(0755));
    test::seed_game(*test::history_connection(folder_.db()), {.started_at = 10, .ended_at = 20, .result = "win"});
    std::string report = test::run_unprivileged([&] {
        GameRecorder recorder;
        recorder.db_path = folder_.db();
        bool finished = false;
        std::string lines = play_polled_match(recorder, 100, finished);
        lines += play_polled_match(recorder, 200, finished);
        return lines + (finished ? "finished" : "nothing finished");
    });
    const std::string line = not_recorded_line("attempt to write a readonly database");
    // Two matches give two lines and no finish, and the store still holds only the seeded row.
    EXPECT_EQ(report, line + line + "nothing finished");
    EXPECT_EQ(rows().size(), 1u);
}

}  // namespace
}  // namespace tarvo
