// A recorder killed at random moments: nothing committed is lost, the file
// stays sound and no match is left with part of its lineup.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include "games/game_recorder.h"
#include "history_fixture.h"
#include "support/store_connections.h"

namespace tarvo {
namespace {

constexpr int kLineupSize = 4;

// Records one 2v2 match after the other, forever; each roster is new, so
// every step finishes the open match and writes the next with its lineup.
// Writes one byte to `started` after the first step.
[[noreturn]] void record_forever(const std::string& db_path, int child, int started) {
    GameRecorder recorder;
    recorder.db_path = db_path;
    for (int64_t step = 0;; ++step) {
        if (step == 1 && write(started, "x", 1) != 1) _exit(1);
        const std::string suffix = std::to_string(child) + "-" + std::to_string(step);
        std::vector<RosterPlayer> roster = {{"Me#1", 1, 0, 0, false, false},
                                            {"Ally" + suffix, 2, 0, 1, false, false},
                                            {"Foe" + suffix, 3, 1, 2, false, false},
                                            {"Other" + suffix, 4, 1, 3, false, false}};
        game_record_roster(recorder, true, "Me#1", roster, "2v2", 1714564800 + step, Realm::battlenet);
    }
}

TEST(RecorderKill, AKilledRecorderNeverLeavesAMatchWithPartOfItsLineup) {
    test::TempFolder folder;
    test::history_connection(folder.db());
    std::mt19937 random(20261215);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int kills = 0;
    for (; kills < 40 && std::chrono::steady_clock::now() < deadline; ++kills) {
        int started[2];
        ASSERT_EQ(pipe(started), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) record_forever(folder.db(), kills, started[1]);
        close(started[1]);
        // Once the child is recording, a real pause on purpose: the kill must
        // land at an unplanned moment.
        pollfd ready{started[0], POLLIN, 0};
        EXPECT_EQ(poll(&ready, 1, 10000), 1);
        close(started[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        SQLite::Database db(folder.db(), SQLite::OPEN_READWRITE);
        ASSERT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok") << "after kill " << kills;
        SQLite::Statement partial(db,
                                  "SELECT g.id, COUNT(p.game_id) FROM games g LEFT JOIN game_players p "
                                  "ON p.game_id = g.id GROUP BY g.id HAVING COUNT(p.game_id) != ?");
        partial.bind(1, kLineupSize);
        while (partial.executeStep()) {
            ADD_FAILURE() << "match " << partial.getColumn(0).getInt64() << " has " << partial.getColumn(1).getInt()
                          << " of " << kLineupSize << " players after kill " << kills;
        }
    }
    SQLite::Database db(folder.db());
    const int matches = db.execAndGet("SELECT COUNT(*) FROM games").getInt();
    EXPECT_GE(matches, kills) << "every child recorded at least one match";
}

}  // namespace
}  // namespace tarvo
