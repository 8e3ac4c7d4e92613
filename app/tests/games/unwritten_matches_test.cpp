// Matches recorded while the store takes no writes (a full disk): their
// starts and ends are kept in order and written once it takes them again,
// with their true results; the kept list is bounded and says what it drops;
// a kept write the store refuses for good is dropped with a line.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include "games/civil_time.h"
#include "games/game_recorder.h"
#include "games/history_edits.h"
#include "games/history_queries.h"
#include "history_fixture.h"
#include "support/faulty_disk.h"
#include "support/store_hold.h"
#include "support/store_connections.h"

namespace tarvo {
namespace {

using test::TempFolder;
using namespace std::chrono_literals;

RosterPlayer player(std::string name, uint32_t team, uint32_t color) {
    RosterPlayer p;
    p.name = std::move(name);
    p.team = team;
    p.color = color;
    p.race = team + 1;
    return p;
}

std::vector<RosterPlayer> duel(const std::string& opponent) { return {player("Me#1", 0, 0), player(opponent, 1, 1)}; }

class UnwrittenMatches : public ::testing::Test {
protected:
    UnwrittenMatches() { recorder_.db_path = folder_.db(); }

    std::optional<int64_t> poll(const std::vector<RosterPlayer>& roster, int64_t now) {
        return game_record_roster(recorder_, !roster.empty(), "Me#1", roster, "1v1", now, Realm::battlenet);
    }
    std::optional<int64_t> absent(int64_t now) { return poll({}, now); }
    // A whole match from `start`: the opponent leaves when `won`, then the
    // user is gone for the grace.
    void play(const std::string& opponent, int64_t start, bool won) {
        std::vector<RosterPlayer> roster = duel(opponent);
        poll(roster, start);
        roster[1].left = won;
        poll(roster, start + 1);
        absent(start + 2);
        absent(start + 5);
    }
    std::vector<GameRow> rows() { return history_query(folder_.db(), HistoryFilter{}, 1000, kBusyTimeout); }

    TempFolder folder_;
    test::FaultyDisk disk_{folder_.path().string()};
    GameRecorder recorder_;
};

std::string failing_line(const std::string& reason) {
    return "games: the match history cannot be written: " + reason +
           " (matches are kept in memory and written as soon as it can be)\n";
}
const std::string kFailingLine = failing_line("the disk is full");
const std::string kLandedLine = "games: the match history is written again; the matches kept meanwhile are stored\n";

// The match was stored when it began; its end meets the full disk. The row
// keeps running meanwhile and gets its true end once the disk has space,
// so nothing is left for the next start to close as "unknown".
TEST_F(UnwrittenMatches, AMatchThatEndsDuringAnOutageIsStoredWithItsTrueResult) {
    struct Case {
        const char* name;
        bool won;
        const char* result;
    } cases[] = {{"the opponent left", true, "win"}, {"the user left first", false, "loss"}};
    int64_t start = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RosterPlayer> roster = duel("Foe#2");
        poll(roster, start);
        const int64_t id = recorder_.open_id;
        ASSERT_GT(id, 0);
        disk_.set_full(true);
        testing::internal::CaptureStderr();
        roster[1].left = c.won;
        poll(roster, start + 1);
        absent(start + 2);
        EXPECT_EQ(absent(start + 5), std::nullopt);  // its end is kept, not written
        EXPECT_FALSE(recorder_.roster_key);
        EXPECT_EQ(game_by_id(folder_.db(), id, kBusyTimeout)->ended_at, std::nullopt);
        EXPECT_TRUE(game_write_unwritten(recorder_, kShortBusyTimeout).empty());  // still full

        disk_.set_full(false);
        EXPECT_EQ(game_write_unwritten(recorder_, kShortBusyTimeout),
                  (std::vector<FinishedMatch>{{id, recorder_.open_serial}}));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), kFailingLine + kLandedLine);
        std::optional<GameRow> row = game_by_id(folder_.db(), id, kBusyTimeout);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->ended_at, start + 5);
        EXPECT_EQ(row->result, c.result);
        EXPECT_EQ(row->realm, "battlenet");
        EXPECT_EQ(games_close_unfinished(folder_.db(), kBusyTimeout), 0);
        start += 100;
    }
}

// Matches that start while the disk is full are recorded all the same: the
// first whole, once space is back, and the one still running then is stored
// at its own start and finished straight away when it ends.
TEST_F(UnwrittenMatches, MatchesThatStartDuringAnOutageAreWrittenInOrderOnceTheStoreTakesThem) {
    disk_.set_full(true);
    testing::internal::CaptureStderr();
    play("Foe#2", 100, true);
    poll(duel("Foe#3"), 200);
    EXPECT_TRUE(recorder_.roster_key);
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(recorder_.unwritten.size(), 2u);

    disk_.set_full(false);
    std::vector<FinishedMatch> landed = game_write_unwritten(recorder_, kShortBusyTimeout);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kFailingLine + kLandedLine);
    std::vector<GameRow> games = rows();
    ASSERT_EQ(games.size(), 2u);
    const GameRow& first = games[1];
    const GameRow& running = games[0];
    EXPECT_EQ(landed, (std::vector<FinishedMatch>{{first.id, recorder_.open_serial - 1}}));
    EXPECT_EQ(first.started_at, 100);
    EXPECT_EQ(first.ended_at, 105);
    EXPECT_EQ(first.opponent, "Foe#2");
    EXPECT_EQ(first.result, "win");
    EXPECT_EQ(first.realm, "battlenet");
    EXPECT_EQ(running.started_at, 200);
    EXPECT_EQ(running.ended_at, std::nullopt);
    EXPECT_GT(running.id, first.id);
    Lineups lineups = history_lineups(folder_.db(), games, kBusyTimeout);
    EXPECT_EQ(lineups[first.id].size(), 2u);
    EXPECT_EQ(lineups[running.id].size(), 2u);

    EXPECT_EQ(recorder_.open_id, running.id);
    absent(201);
    EXPECT_EQ(absent(204), running.id);
    EXPECT_EQ(game_by_id(folder_.db(), running.id, kBusyTimeout)->result, "loss");
}

// A long outage keeps at most kUnwrittenLimit matches; the next one is said
// and not recorded, and those kept still land.
TEST_F(UnwrittenMatches, TheKeptMatchesAreBoundedAndTheLineSaysWhichIsDropped) {
    disk_.set_full(true);
    testing::internal::CaptureStderr();
    const int64_t first_start = 1714564800;
    for (std::size_t i = 0; i < kUnwrittenLimit; ++i) play("Foe#" + std::to_string(i), first_start + 10 * i, true);
    ASSERT_EQ(recorder_.unwritten.size(), kUnwrittenLimit);
    const int64_t dropped_start = first_start + 10 * kUnwrittenLimit;
    play("Late#1", dropped_start, true);
    EXPECT_EQ(recorder_.unwritten.size(), kUnwrittenLimit);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              kFailingLine + "games: 300 unwritten matches are kept already: the match started at " +
                  format_unix_time(dropped_start) + " against Late#1 is not recorded\n");

    disk_.set_full(false);
    testing::internal::CaptureStderr();
    EXPECT_EQ(game_write_unwritten(recorder_, kShortBusyTimeout).size(), kUnwrittenLimit);
    testing::internal::GetCapturedStderr();
    std::vector<GameRow> games = rows();
    ASSERT_EQ(games.size(), kUnwrittenLimit);
    EXPECT_EQ(games.front().opponent, "Foe#" + std::to_string(kUnwrittenLimit - 1));
    EXPECT_EQ(games.back().opponent, "Foe#0");
}

// A kept end that the store then refuses for good is dropped with a line;
// the ones after it are still written.
TEST_F(UnwrittenMatches, AKeptWriteTheStoreRefusesForGoodIsDroppedWithALine) {
    poll(duel("Foe#2"), 100);
    const int64_t refused = recorder_.open_id;
    disk_.set_full(true);
    testing::internal::CaptureStderr();
    absent(101);
    absent(104);
    play("Foe#3", 200, true);
    disk_.set_full(false);
    test::history_connection(folder_.db())
        ->exec("CREATE TRIGGER no_updates BEFORE UPDATE ON games BEGIN SELECT RAISE(ABORT, 'refused'); END");
    std::vector<FinishedMatch> landed = game_write_unwritten(recorder_, kShortBusyTimeout);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              kFailingLine + "games: the end of match " + std::to_string(refused) +
                  " cannot be written: refused - not recorded\n" +
                  "games: the match history is written again; the other matches kept meanwhile are stored\n");
    ASSERT_EQ(landed.size(), 1u);
    EXPECT_EQ(game_by_id(folder_.db(), landed[0].id, kBusyTimeout)->opponent, "Foe#3");
    EXPECT_TRUE(recorder_.unwritten.empty());
}

// Another program holds the store: so that even reads fail (exclusive locking
// mode) or only writes do (a write transaction). A match that ends then is
// kept and written with its true result once the hold ends, and an end kept
// from a full disk waits through such a hold. No line says that the kept
// matches are stored while one still waits.
TEST_F(UnwrittenMatches, AHoldOfAnotherProgramKeepsTheWritesUntilItEnds) {
    using Kind = test::StoreHold::Kind;
    const struct Case {
        const char* what;
        Kind kind;
        bool full_disk_first;
    } cases[] = {
        {"exclusive locking mode after a full disk", Kind::blocks_reads, true},
        {"exclusive locking mode", Kind::blocks_reads, false},
        {"a write transaction", Kind::blocks_writes, false},
    };
    int64_t start = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<RosterPlayer> roster = duel("Foe#2");
        poll(roster, start);
        const int64_t id = recorder_.open_id;
        ASSERT_GT(id, 0);
        std::optional<test::StoreHold> hold;
        testing::internal::CaptureStderr();
        if (c.full_disk_first) disk_.set_full(true);
        else hold.emplace(folder_.db(), c.kind);
        roster[1].left = true;
        poll(roster, start + 1);
        absent(start + 2);
        EXPECT_EQ(absent(start + 5), std::nullopt);
        if (c.full_disk_first) {
            disk_.set_full(false);
            hold.emplace(folder_.db(), c.kind);
        }
        EXPECT_TRUE(game_write_unwritten(recorder_, kShortBusyTimeout).empty());
        EXPECT_EQ(recorder_.unwritten.size(), 1u);

        hold.reset();
        EXPECT_EQ(game_write_unwritten(recorder_, kShortBusyTimeout),
                  (std::vector<FinishedMatch>{{id, recorder_.open_serial}}));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  failing_line(c.full_disk_first ? "the disk is full" : "database is locked") + kLandedLine);
        std::optional<GameRow> row = game_by_id(folder_.db(), id, kBusyTimeout);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->ended_at, start + 5);
        EXPECT_EQ(row->result, "win");
        EXPECT_EQ(games_close_unfinished(folder_.db(), kBusyTimeout), 0);
        start += 100;
    }
}

// The program ends while the store is still held: the kept writes get one
// last try within the budget, and what is still kept is named in one line
// with its opponents. A hold that ends within the budget lets them all land.
TEST_F(UnwrittenMatches, AtTheEndTheKeptWritesGetOneLastTryAndTheRestAreNamed) {
    poll(duel("Foe#2"), 100);
    auto hold = std::make_unique<test::StoreHold>(folder_.db(), test::StoreHold::Kind::blocks_reads);
    testing::internal::CaptureStderr();
    absent(101);
    absent(104);  // the end of a stored match is kept
    play("Foe#3", 200, true);  // a whole match is kept
    ASSERT_EQ(recorder_.unwritten.size(), 2u);
    EXPECT_TRUE(game_write_unwritten_at_close(recorder_, std::chrono::steady_clock::now() + 300ms).empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              failing_line("database is locked") +
                  "games: 2 matches kept in memory could not be written at close (database is locked) and are not "
                  "recorded, against: Foe#2, Foe#3\n");
    ASSERT_EQ(recorder_.unwritten.size(), 2u);

    testing::internal::CaptureStderr();
    std::thread release([&] {
        std::this_thread::sleep_for(200ms);
        hold.reset();
    });
    EXPECT_EQ(game_write_unwritten_at_close(recorder_, std::chrono::steady_clock::now() + 5s).size(), 2u);
    release.join();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kLandedLine);
    std::vector<GameRow> games = rows();
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[0].result, "win");
    EXPECT_EQ(games[1].result, "loss");
}

// A store made by an older build: the first tables only, without the later
// columns or the names table, which the next write adds.
void make_older_store(const std::string& path) {
    SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE games (id INTEGER PRIMARY KEY AUTOINCREMENT, started_at INTEGER NOT NULL, ended_at INTEGER, "
            "my_tag TEXT NOT NULL, my_race INTEGER NOT NULL, opponent TEXT NOT NULL, opponent_race INTEGER NOT NULL, "
            "mode TEXT NOT NULL, result TEXT)");
    db.exec("CREATE TABLE game_players (game_id INTEGER NOT NULL, name TEXT NOT NULL, race INTEGER NOT NULL, "
            "team INTEGER NOT NULL, color INTEGER NOT NULL, is_ai INTEGER NOT NULL, PRIMARY KEY (game_id, color))");
}

// On an older store held by another program, the columns a kept write needs
// cannot be added: the write is kept for that lock, never dropped as a write
// to a missing column, and lands whole once the hold ends.
TEST_F(UnwrittenMatches, AWriteWhoseColumnsCannotBeAddedUnderAHoldIsKeptNotDropped) {
    make_older_store(folder_.db());
    auto hold = std::make_unique<test::StoreHold>(folder_.db(), test::StoreHold::Kind::blocks_writes);
    testing::internal::CaptureStderr();
    play("Foe#2", 100, true);
    EXPECT_TRUE(game_write_unwritten(recorder_, kShortBusyTimeout).empty());
    EXPECT_EQ(recorder_.unwritten.size(), 1u);

    hold.reset();
    EXPECT_EQ(game_write_unwritten(recorder_, kShortBusyTimeout).size(), 1u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), failing_line("database is locked") + kLandedLine);
    std::vector<GameRow> games = rows();
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].result, "win");
    EXPECT_EQ(games[0].realm, "battlenet");
}

// The last try at close ends by its deadline however many locks each write
// meets (on an older store a write adds columns and builds the names table
// before its insert), and names what it could not write.
TEST_F(UnwrittenMatches, AtTheEndWritesThatMeetSeveralLocksStillEndByTheDeadline) {
    make_older_store(folder_.db());
    test::StoreHold hold(folder_.db(), test::StoreHold::Kind::blocks_writes);
    testing::internal::CaptureStderr();
    play("Foe#2", 100, true);
    play("Foe#3", 200, false);
    ASSERT_EQ(recorder_.unwritten.size(), 2u);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(game_write_unwritten_at_close(recorder_, start + 1s).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1800ms) << "a write waited past the deadline";
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              failing_line("database is locked") +
                  "games: 2 matches kept in memory could not be written at close (database is locked) and are not "
                  "recorded, against: Foe#2, Foe#3\n");
}

}  // namespace
}  // namespace tarvo
