/*
 * Tests the history statistics reads against a temporary store. The parts covered are the daily
 * result counts since a day-start hour, the streak from the newest finished match, the record per
 * opponent race, the day's rating series, and history_statistics, which reads all four together.
 * Each test seeds rows through its own write connection with seed(), then reads through a fresh
 * read-only connection from reader(). The rows are seeded as Me#1, Other#1 or X#1 and queried as
 * "me#1", "ME#1" or "Me#1", so the expected results show that the player tag matches without
 * regard to letter case.
 */
#include <gtest/gtest.h>

#include "games/civil_time.h"
#include "games/history_stats.h"
#include "games/history_schema.h"
#include "history_fixture.h"
#include "support/store_hold.h"
#include "support/store_connections.h"

namespace tarvo {
namespace {

using test::SeedGame;
using test::TempFolder;

// Midnight of that date in Unix seconds: the days since the epoch times 86400 seconds a day. Every
// seeded time in the day-based tests is an offset from this value.
const int64_t kDay = days_from_civil(2024, 5, 1) * 86400;  // 2024-05-01 00:00
constexpr int64_t kHour = 3600;

class HistoryStatsTest : public ::testing::Test {
protected:
    HistoryStatsTest() {}

    // Seeds all the given games through one history connection, so the rows exist before any read
    // connection is opened.
    void seed(std::initializer_list<SeedGame> games) {
        auto db = test::history_connection(folder_.db());
        for (const SeedGame& game : games) test::seed_game(*db, game);
    }
    std::string path() const { return folder_.db(); }
    // Each call opens a new read connection, and the temporary lives until the end of the full
    // expression that uses it.
    std::unique_ptr<SQLite::Database> reader() const { return open_history_to_read(folder_.db(), kBusyTimeout).db; }

    TempFolder folder_;
};

TEST_F(HistoryStatsTest, DailyCountsStartAtTheDayStartHour) {
    seed({
        {.started_at = kDay + 5 * kHour + 1800, .ended_at = kDay + 6 * kHour, .result = "win"},  // 05:30: yesterday
        {.started_at = kDay + 6 * kHour, .ended_at = kDay + 7 * kHour, .result = "win"},
        {.started_at = kDay + 8 * kHour, .ended_at = kDay + 9 * kHour, .my_tag = "ME#1", .result = "loss"},
        {.started_at = kDay + 9 * kHour, .ended_at = kDay + 10 * kHour, .result = "draw"},
        {.started_at = kDay + 10 * kHour, .ended_at = kDay + 11 * kHour},                      // NULL: unknown
        {.started_at = kDay + 11 * kHour, .ended_at = kDay + 12 * kHour, .result = "odd"},     // other text: unknown
        {.started_at = kDay + 12 * kHour},                                                     // open: not counted
        {.started_at = kDay + 13 * kHour, .ended_at = kDay + 14 * kHour, .my_tag = "Other#1", .result = "win"},
    });
    // The day start is 6, so at 20:00 the window opens at 06:00. The 05:30 win falls outside it,
    // the open 12:00 match is skipped, and the Other#1 win belongs to someone else. That leaves 1
    // win, 1 loss, 1 draw and 2 unknowns (the NULL result and "odd").
    const int64_t now = kDay + 20 * kHour;
    EXPECT_EQ(results_since(*reader(), "me#1", 6, now), (DailyCounts{1, 1, 1, 2}));
    // With hour 0 the window opens at midnight, so the 05:30 win also counts, giving 2 wins.
    EXPECT_EQ(results_since(*reader(), "me#1", 0, now), (DailyCounts{2, 1, 1, 2}));
    // Hour 30 is capped at 23: at 20:00 the day began yesterday at 23:00, at 23:00 it begins now.
    EXPECT_EQ(results_since(*reader(), "me#1", 30, now), (DailyCounts{2, 1, 1, 2}));
    // At 23:00 the capped day starts at that very moment, so no game falls inside the window.
    EXPECT_EQ(results_since(*reader(), "me#1", 30, kDay + 23 * kHour), (DailyCounts{}));
    // An empty tag matches no seeded row.
    EXPECT_EQ(results_since(*reader(), "", 6, now), (DailyCounts{}));
}

// Each case gets its own store. Its results are seeded oldest first, 100 seconds apart and each 60
// seconds long, and then a newer open match and an X#1 match are added.
TEST_F(HistoryStatsTest, StreakFromTheNewestFinishedMatch) {
    struct Case {
        std::vector<const char*> oldest_first;  // nullptr: NULL result
        uint32_t n;
        uint32_t count;
        GameOutcome outcome;
    };
    // Traced: win,loss,loss counts the 2 trailing losses. With n = 2, three wins count only 2. A
    // newest "unknown" or NULL gives 0 and undecided. loss,unknown,win,win counts the 2 wins and
    // stops at "unknown". No rows at all gives 0 and undecided.
    const std::vector<Case> cases = {
        {{"win", "loss", "loss"}, 50, 2, GameOutcome::loss},
        {{"win", "win", "win"}, 50, 3, GameOutcome::win},
        {{"win", "win", "win"}, 2, 2, GameOutcome::win},
        {{"draw", "draw"}, 50, 2, GameOutcome::draw},
        {{"win", "unknown"}, 50, 0, GameOutcome::undecided},
        {{"win", nullptr}, 50, 0, GameOutcome::undecided},
        {{"loss", "unknown", "win", "win"}, 50, 2, GameOutcome::win},
        {{}, 50, 0, GameOutcome::undecided},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        {
            auto db = test::history_connection(folder.db());
            int64_t t = kDay;
            for (const char* result : c.oldest_first) {
                SeedGame game{.started_at = t, .ended_at = t + 60};
                if (result) game.result = result;
                test::seed_game(*db, game);
                t += 100;
            }
            // A newer open match and another player's match do not take part.
            test::seed_game(*db, {.started_at = t + 1000});
            test::seed_game(*db, {.started_at = t + 2000, .ended_at = t + 2100, .my_tag = "X#1", .result = "odd"});
        }
        Streak streak = recent_results(*test::history_connection(folder.db()), "ME#1", c.n);
        EXPECT_EQ(streak.count, c.count) << c.oldest_first.size();
        EXPECT_EQ(streak.outcome, c.outcome) << c.oldest_first.size();
    }
}

// Both matches start at kDay. The loss was inserted second, has the larger id and is taken as
// newest, so the streak is that single loss.
TEST_F(HistoryStatsTest, EqualStartsBreakTiesByIdForTheStreak) {
    seed({{.started_at = kDay, .ended_at = kDay + 1, .result = "win"},
          {.started_at = kDay, .ended_at = kDay + 1, .result = "loss"}});
    Streak streak = recent_results(*reader(), "Me#1", 50);
    EXPECT_EQ(streak.outcome, GameOutcome::loss);
    EXPECT_EQ(streak.count, 1u);
}

// Only rows for races 1 to 4 that hold a win or a loss make a row, ordered by race. Race 1 has 2
// wins and 1 loss, and race 4 has 1 loss. The draw-only race 2 and the unknown-only race 3 give
// none. Races 0 and 5, the open race-3 match and the X#1 match are left out.
TEST_F(HistoryStatsTest, RaceRecordCountsRacesOneToFourOverAllTime) {
    seed({
        {.started_at = 1, .ended_at = 2, .opponent_race = 1, .result = "win"},
        {.started_at = 3, .ended_at = 4, .opponent_race = 1, .result = "loss"},
        {.started_at = 5, .ended_at = 6, .opponent_race = 1, .result = "win"},
        {.started_at = 7, .ended_at = 8, .opponent_race = 4, .result = "loss"},
        {.started_at = 9, .ended_at = 10, .opponent_race = 2, .result = "draw"},     // no row for race 2
        {.started_at = 11, .ended_at = 12, .opponent_race = 3, .result = "unknown"},  // nor for race 3
        {.started_at = 13, .ended_at = 14, .opponent_race = 0, .result = "win"},
        {.started_at = 15, .ended_at = 16, .opponent_race = 5, .result = "loss"},
        {.started_at = 17, .opponent_race = 3, .result = "win"},  // open
        {.started_at = 19, .ended_at = 20, .my_tag = "X#1", .opponent_race = 2, .result = "win"},
    });
    std::vector<RaceRecordRow> rows = race_record(*reader(), "me#1");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].opponent_race, 1u);
    EXPECT_EQ(rows[0].wins, 2u);
    EXPECT_EQ(rows[0].losses, 1u);
    EXPECT_EQ(rows[1].opponent_race, 4u);
    EXPECT_EQ(rows[1].wins, 0u);
    EXPECT_EQ(rows[1].losses, 1u);
}

TEST_F(HistoryStatsTest, RaceRecordWithOnlyRacesZeroAndFiveIsEmpty) {
    seed({{.started_at = 1, .ended_at = 2, .opponent_race = 0, .result = "win"},
          {.started_at = 3, .ended_at = 4, .opponent_race = 5, .result = "loss"}});
    EXPECT_TRUE(race_record(*reader(), "Me#1").empty());
}

// Window from 06:00 to 12:00. The 05:00 rating is excluded, and the rest are ordered by start and
// then by id: 07:00 gives 1500, the 09:00 finished match gives 1520.5, and the 09:00 open match
// gives 1530. Open matches do count here, unlike in the daily counts, while the row without a
// rating and the X#1 row add nothing.
TEST_F(HistoryStatsTest, RatingSeriesOfTheDayOldestFirst) {
    seed({
        {.started_at = kDay + 5 * kHour, .ended_at = kDay + 5 * kHour + 1, .mmr = 1400},  // before 06:00
        {.started_at = kDay + 9 * kHour, .ended_at = kDay + 9 * kHour + 1, .mmr = 1520.5},
        {.started_at = kDay + 7 * kHour, .ended_at = kDay + 7 * kHour + 1, .mmr = 1500},
        {.started_at = kDay + 9 * kHour, .mmr = 1530},  // open, same start: after the older id
        {.started_at = kDay + 10 * kHour, .ended_at = kDay + 10 * kHour + 1},  // no rating
        {.started_at = kDay + 11 * kHour, .my_tag = "X#1", .mmr = 9999},
    });
    EXPECT_EQ(mmr_series_since(*reader(), "ME#1", 6, kDay + 12 * kHour), (std::vector<double>{1500, 1520.5, 1530}));
    // At kDay + 30h the day began at 06:00 on the next date, which is after every seeded match.
    EXPECT_TRUE(mmr_series_since(*reader(), "ME#1", 6, kDay + 30 * kHour).empty());
}

// The cycle's read of all four: a store without history gives empty
// statistics; one that cannot be read says why, so that the cycle keeps what
// it read last.
TEST_F(HistoryStatsTest, TheFourTogetherTellAStoreWithoutHistoryFromOneThatCannotBeRead) {
    // Before any seed there is no history, so the read succeeds with all four parts empty. A path
    // under a folder that does not exist returns an error instead.
    Result<HistoryStatistics> empty = history_statistics(path(), "Me#1", 6, kDay, kShortBusyTimeout);
    ASSERT_TRUE(empty.ok()) << empty.error();
    EXPECT_EQ(empty->daily, DailyCounts{});
    EXPECT_EQ(empty->streak.count, 0u);
    EXPECT_TRUE(empty->race_record.empty());
    EXPECT_TRUE(empty->mmr_series.empty());
    std::string missing = (folder_.path() / "none" / "tarvo.db").string();
    EXPECT_FALSE(history_statistics(missing, "Me#1", 6, kDay, kShortBusyTimeout).ok());

    seed({{.started_at = kDay + 7 * kHour, .ended_at = kDay + 8 * kHour, .opponent_race = 1, .result = "win",
           .mmr = 1500}});
    // One finished 07:00 win against race 1, read at 09:00 with a 06:00 day start. It shows up in
    // all four parts.
    Result<HistoryStatistics> read = history_statistics(path(), "Me#1", 6, kDay + 9 * kHour, kShortBusyTimeout);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->daily, (DailyCounts{1, 0, 0, 0}));
    EXPECT_EQ(read->streak.count, 1u);
    EXPECT_EQ(read->race_record.size(), 1u);
    EXPECT_EQ(read->mmr_series, (std::vector<double>{1500}));

    // While a hold blocks reads, the result carries the store's own error text rather than empty
    // statistics.
    test::StoreHold hold(path(), test::StoreHold::Kind::blocks_reads);
    Result<HistoryStatistics> held = history_statistics(path(), "Me#1", 6, kDay + 9 * kHour, kShortBusyTimeout);
    EXPECT_EQ(held.error(), "database is locked");
}

}  // namespace
}  // namespace tarvo
