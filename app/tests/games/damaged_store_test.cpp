// The history commands over stores written outside the program: bad rows,
// stores that cannot be read, names that would steer the terminal.
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>
#include <gtest/gtest.h>

#include "games/history_queries.h"
#include "history_fixture.h"
#include "main/commands.h"
#include "support/faulty_disk.h"
#include "support/plain_history_store.h"

namespace tarvo {
namespace {

using test::ScopedEnv;
using test::TempFolder;

struct CommandRun {
    std::string out;
    std::string err;
};

template <class Command>
CommandRun run(Command command) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    command();
    CommandRun result;
    result.out = ::testing::internal::GetCapturedStdout();
    result.err = ::testing::internal::GetCapturedStderr();
    return result;
}

class DamagedStoreTest : public ::testing::Test {
protected:
    CommandRun games() { return run([] { print_match_history(20); }); }
    CommandRun replays() { return run([] { print_replay_verdicts(20); }); }
    CommandRun delete_match(int64_t id) { return run([id] { delete_match_row(id); }); }

    std::string listed_ids(const std::string& report) const {
        std::string ids;
        std::istringstream lines(report);
        for (std::string line; std::getline(lines, line);) {
            if (line.size() > 4 && line.find("Foe") != std::string::npos) ids += std::to_string(std::stoi(line)) + " ";
        }
        return ids;
    }

    TempFolder folder_;
    ScopedEnv home_{"TARVO_HOME", folder_.path().c_str()};
    ScopedEnv profile_{"USERPROFILE", (folder_.path() / "no-profile").c_str()};
};

TEST_F(DamagedStoreTest, UnreadableRowsAreSkippedWithOneLinePerQueryAndCanBeDeleted) {
    test::write_plain_history(folder_.db(), 6);
    test::exec_plain(folder_.db(), "UPDATE games SET my_race = -1 WHERE id = 2");
    // Text sorts after every number, so this row comes first in the newest-first order.
    test::exec_plain(folder_.db(), "UPDATE games SET started_at = 'yesterday' WHERE id = 4");
    const std::string first_bad = "games: row 4 cannot be read: started_at is text, not an integer\n";

    CommandRun listing = games();
    EXPECT_EQ(listed_ids(listing.out), "6 5 3 1 ");
    EXPECT_EQ(listing.err, first_bad);
    CommandRun verdicts = replays();
    EXPECT_EQ(listed_ids(verdicts.out), "6 5 3 1 ");
    EXPECT_EQ(verdicts.err, first_bad);

    CommandRun removed = delete_match(2);
    EXPECT_EQ(removed.out, "deleted row 2: (a row that cannot be read)\n");
    EXPECT_EQ(removed.err, "games: row 2 cannot be read: my_race is -1, not a race number\n");
    EXPECT_EQ(delete_match(4).out, "deleted row 4: (a row that cannot be read)\n");

    listing = games();
    EXPECT_EQ(listed_ids(listing.out), "6 5 3 1 ");
    EXPECT_EQ(listing.err, "");
    SQLite::Database db(folder_.db());
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM game_players WHERE game_id IN (2, 4)").getInt(), 0);
}

TEST_F(DamagedStoreTest, AStoreThatCannotBeReadIsNeverShownAsAnEmptyHistory) {
    struct Case {
        const char* name;
        void (*prepare)(const std::string& path);
        const char* reason;
    } cases[] = {
        {"random bytes",
         [](const std::string& path) {
             std::mt19937 random(7);
             std::string bytes(8192, '\0');
             for (char& byte : bytes) byte = static_cast<char>(random());
             std::ofstream(path, std::ios::binary) << bytes;
         },
         "file is not a database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder_.db());
        c.prepare(folder_.db());
        const std::string line = std::string("games: cannot read the match history: ") + c.reason + "\n";

        CommandRun listing = games();
        EXPECT_EQ(listing.out, "database: " + folder_.db() + "\n");
        EXPECT_EQ(listing.err, line);
        CommandRun verdicts = replays();
        EXPECT_EQ(verdicts.out.find("no matches recorded yet"), std::string::npos) << verdicts.out;
        EXPECT_NE(verdicts.out.find("newest replay on disk: (none found)\n"), std::string::npos) << verdicts.out;
        EXPECT_EQ(verdicts.err, line);
        CommandRun removed = delete_match(1);
        EXPECT_EQ(removed.out, "");
        EXPECT_EQ(removed.err, line);
        // Reading left the file as it was.
        EXPECT_EQ(games().err, line);
    }
}

// An empty file is what a first run on a full disk leaves behind: every
// command treats it as the new store that it is, also while the disk is still
// full and its tables cannot be made yet.
TEST_F(DamagedStoreTest, AnEmptyFileIsANewStore) {
    auto every_command = [&] {
        std::string text;
        for (const CommandRun& run : {games(), replays(), delete_match(1)}) text += run.out + "|" + run.err + "|";
        return text;
    };
    std::filesystem::remove(folder_.db());
    const std::string new_store = every_command();
    EXPECT_NE(new_store.find("no matches recorded yet\n"), std::string::npos) << new_store;
    EXPECT_NE(new_store.find("no match with id 1\n"), std::string::npos) << new_store;
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "a full disk" : "free space");
        std::filesystem::remove(folder_.db());
        std::ofstream(folder_.db(), std::ios::binary);
        test::FaultyDisk disk(folder_.path().string());
        disk.set_full(full);
        EXPECT_EQ(every_command(), new_store);
        EXPECT_EQ(full, disk.faults() > 0);
    }
}

// On a full disk SQLite cannot make the "-shm" of a store in write-ahead-log
// mode, which even a read needs: a store closed cleanly is read all the same;
// one whose log waits without its "-shm" cannot be read safely, and the line
// says that the disk is full.
TEST_F(DamagedStoreTest, AFullDiskStillReadsTheHistory) {
    test::write_plain_history(folder_.db(), 6);
    test::exec_plain(folder_.db(), "PRAGMA journal_mode=WAL");
    games();  // the program's own indexes, which a store that cannot be written lacks for good
    ASSERT_FALSE(std::filesystem::exists(folder_.db() + "-shm"));
    {
        test::FaultyDisk disk(folder_.path().string());
        disk.set_full(true);
        CommandRun listing = games();
        EXPECT_EQ(listed_ids(listing.out), "6 5 4 3 2 1 ");
        EXPECT_EQ(listing.err, "");
        EXPECT_EQ(listed_ids(replays().out), "6 5 4 3 2 1 ");
        EXPECT_GT(disk.faults(), 0);
    }

    // A commit left in the log by a connection that skips the checkpoint on close.
    {
        SQLite::Database db(folder_.db(), SQLite::OPEN_READWRITE);
        sqlite3_db_config(db.getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        db.exec("DELETE FROM games WHERE id = 6");
    }
    std::filesystem::remove(folder_.db() + "-shm");
    ASSERT_GT(std::filesystem::file_size(folder_.db() + "-wal"), 0u);
    {
        test::FaultyDisk disk(folder_.path().string());
        disk.set_full(true);
        CommandRun listing = games();
        EXPECT_EQ(listing.out, "database: " + folder_.db() + "\n");
        EXPECT_EQ(listing.err, "games: cannot read the match history: the disk is full\n");
    }
    EXPECT_EQ(listed_ids(games().out), "5 4 3 2 1 ");
}

TEST_F(DamagedStoreTest, AStoreLockedPastTheBusyTimeoutSaysSo) {
    test::write_plain_history(folder_.db(), 6);
    SQLite::Database holder(folder_.db(), SQLite::OPEN_READWRITE);
    holder.exec("BEGIN EXCLUSIVE");
    CommandRun listing = games();
    EXPECT_EQ(listing.out, "database: " + folder_.db() + "\n");
    EXPECT_EQ(listing.err, "games: cannot read the match history: database is locked\n");
    holder.exec("ROLLBACK");
    EXPECT_EQ(listed_ids(games().out), "6 5 4 3 2 1 ");
}

TEST_F(DamagedStoreTest, NamesCannotSteerTheTerminal) {
    test::write_plain_history(folder_.db(), 1);
    test::exec_plain(folder_.db(),
                     "UPDATE games SET my_tag = 'Me' || char(27) || '[31m#1', opponent = 'Foe' || char(13) || "
                     "char(10) || '#1', mode = '1v1' || char(7)");
    const std::string r = "\xEF\xBF\xBD";
    CommandRun listing = games();
    const std::string you = "Me" + r + "[31m#1" + std::string(16 - 9, ' ');
    const std::string opponent = "Foe" + r + r + "#1" + std::string(16 - 7, ' ');
    EXPECT_NE(listing.out.find("  " + you + " " + opponent + " 1v1" + r + "   win "), std::string::npos) << listing.out;
    EXPECT_EQ(listing.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(listing.out.find('\r'), std::string::npos);
    EXPECT_EQ(listed_ids(replays().out), "1 ");

    CommandRun removed = delete_match(1);
    EXPECT_EQ(removed.out, "deleted row 1: 2024-05-01 13:00:00  Me" + r + "[31m#1 vs Foe" + r + r + "#1  win\n");
}

}  // namespace
}  // namespace tarvo
