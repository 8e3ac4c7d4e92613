/*
 * Tests the settings store across several behaviours: where database_path puts the file for each
 * environment, how profile_save and profile_load keep one row, how every load and save behaves on
 * a write-ahead-log store whose folder may only be read, how one connection's busy timeout is
 * shared across its statements, and how store_failure judges whether each failure may pass.
 * write_unwritable_store must run first, to build the store and take away its write permissions.
 * unwritable_store_report then runs every load and save through test::run_unprivileged. It folds
 * the values and the captured stderr into one text, which each test compares whole.
 */
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <SQLiteCpp/Transaction.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "games/history_fixture.h"
#include "games/history_queries.h"
#include "settings/database.h"
#include "settings/settings_store.h"
#include "support/faulty_disk.h"
#include "support/scoped_env.h"
#include "support/store_hold.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "support/store_connections.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

using test::ScopedEnv;

// The process id in the name keeps separate test processes out of each other's folders, and
// remove_all before create_directories hands back an empty folder even after a crashed earlier
// run.
fs::path fresh_folder(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("tarvo-db-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Each block sets only the variables it tests. An empty TARVO_HOME still counts and gives a bare
// file name, relative to the current directory. Once TARVO_HOME is taken away, APPDATA decides,
// and after that XDG_DATA_HOME.
TEST(DatabasePath, FollowsTheEnvironment) {
    {
        ScopedEnv home("TARVO_HOME", "");
        EXPECT_EQ(database_path(), "tarvo.db");
    }
    {
        ScopedEnv home("TARVO_HOME", nullptr);
        ScopedEnv app("APPDATA", "/roaming");
        EXPECT_EQ(database_path(), "/roaming/tarvo.db");
    }
    {
        ScopedEnv home("TARVO_HOME", nullptr);
        ScopedEnv app("APPDATA", nullptr);
        ScopedEnv xdg("XDG_DATA_HOME", "/xdg");
        EXPECT_EQ(database_path(), "/xdg/tarvo.db");
    }
}

// The base-directory rule holds only absolute paths valid: any other value of
// XDG_DATA_HOME is ignored, as if it were unset.
TEST(DatabasePath, AnXdgDataHomeThatIsNotAbsoluteIsIgnored) {
    ScopedEnv tarvo_home("TARVO_HOME", nullptr);
    ScopedEnv app("APPDATA", nullptr);
    // HOME gives the fallback folder, so every rejected value must land on
    // HOME/.local/share/tarvo.db. A tilde is not expanded and a URI-shaped text is not a path.
    ScopedEnv home("HOME", "/home/new");
    for (const char* value : {"", "data", "./data", "~/data", "file:/data"}) {
        SCOPED_TRACE(value);
        ScopedEnv xdg("XDG_DATA_HOME", value);
        EXPECT_EQ(database_path(), "/home/new/.local/share/tarvo.db");
    }
}

// A fresh file loads as an empty tag. The second save must replace the first, and the
// quote-and-semicolon text must come back byte for byte, with the table still there to count.
TEST(Profile, RoundTripKeepsOneRow) {
    fs::path dir = fresh_folder("profile");
    std::string path = (dir / "tarvo.db").string();
    EXPECT_EQ(profile_load(path), "");
    profile_save(path, "First#1");
    profile_save(path, "It's \"x\"; DROP TABLE profile;--");
    EXPECT_EQ(profile_load(path), "It's \"x\"; DROP TABLE profile;--");
    auto db = test::store_connection(path);
    ASSERT_TRUE(db);
    // One row after two saves means a save replaces the stored tag rather than adding a row.
    EXPECT_EQ(db->execAndGet("SELECT COUNT(*) FROM profile").getInt(), 1);
    // Saving an empty tag must also be read back as empty, just like a file that has no profile
    // yet.
    profile_save(path, "");
    EXPECT_EQ(profile_load(path), "");
    fs::remove_all(dir);
}

// A load on a store that has no profile must leave no profile table behind, so reading never
// changes the schema.
TEST(Profile, LoadCreatesNoTable) {
    fs::path dir = fresh_folder("noprofile");
    std::string path = (dir / "tarvo.db").string();
    EXPECT_EQ(profile_load(path), "");
    auto db = test::store_connection(path);
    ASSERT_TRUE(db);
    EXPECT_FALSE(db->tableExists("profile"));
    fs::remove_all(dir);
}

// The folder is never created. The save must fail quietly without making it, and the load then
// falls back to an empty tag.
TEST(Profile, MissingFolderCreatesNothing) {
    fs::path dir = fs::temp_directory_path() / "tarvo-db-missing-folder" / "below";
    std::string path = (dir / "tarvo.db").string();
    profile_save(path, "Tag#1");
    EXPECT_EQ(profile_load(path), "");
    EXPECT_FALSE(fs::exists(dir));
}

// A TARVO_HOME that looks like an SQLite URI with a mode query must still be treated as a folder
// name. The save and load work, and the file ends up inside a folder with exactly that name.
TEST(Database, UriLikeFolderIsAPlainFolder) {
    fs::path dir = fresh_folder("uri");
    fs::current_path(dir);
    fs::create_directories("file:x?mode=ro");
    {
        ScopedEnv home("TARVO_HOME", "file:x?mode=ro");
        std::string path = database_path();
        profile_save(path, "Tag#2");
        EXPECT_EQ(profile_load(path), "Tag#2");
    }
    EXPECT_TRUE(fs::exists(dir / "file:x?mode=ro" / "tarvo.db"));
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
}

// What the store gives a user who may read its folder but not write it.
std::string unwritable_store_report(const std::string& folder, const std::string& db) {
    // A user that file permissions do not bind can still write here. The report then says so
    // instead of testing anything, and the expected texts in the callers cannot match it.
    if (access(folder.c_str(), W_OK) == 0) return "the folder can be written";
    // The loads' stderr is captured into the report. An empty "load lines: " therefore means that
    // every load was silent.
    testing::internal::CaptureStderr();
    AppSettings loaded = settings_load(db);
    std::string tag = profile_load(db);
    bool chosen = language_chosen(db);
    HistoryView view;
    view.db_path = db;
    history_page(view);
    // The limit of 1000 is above the 609 seeded games, so every row comes back. history_page, by
    // the callers' expected text, stops at 500.
    Result<std::vector<GameRow>> every_row = history_rows(db, HistoryFilter{}, 1000, kBusyTimeout);
    std::string report = fmt::format("preset {}, day {}, language {}, chosen {}\ntag {}\n", loaded.presets[0].name,
                                     loaded.day_start_hour, lang_code(loaded.language), chosen, tag);
    report += fmt::format("page {}, lineups {}, failure \"{}\", every row {}\n", view.rows.size(),
                          view.lineups.size(), view.failure, every_row ? every_row->size() : 0);
    report += "load lines: " + testing::internal::GetCapturedStderr();

    testing::internal::CaptureStderr();
    // A new day is set before saving, so that a save which wrongly succeeded would show 3 in the
    // last line of the report.
    loaded.day_start_hour = 3;
    settings_save(loaded, db);
    profile_save(db, "Other#1");
    // One line for the failed settings save (the profile's failures are silent).
    std::string save_lines = testing::internal::GetCapturedStderr();
    // The output is accepted as one line only if it starts with the settings prefix, its first
    // newline is its last character, and it carries SQLite's read-only message. Any other output
    // is put into the report raw, so a mismatch shows it.
    bool one_line = save_lines.starts_with("settings: ") && save_lines.find('\n') == save_lines.size() - 1 &&
                    save_lines.find("attempt to write a readonly database") != std::string::npos;
    report += "save lines: " + (one_line ? std::string("one settings line, read-only\n") : save_lines);
    // Reading again after the failed saves proves that neither the day nor the tag changed on
    // disk.
    report += fmt::format("after the saves: day {}, tag {}\n", settings_load(db).day_start_hour, profile_load(db));
    return report;
}

// A store in write-ahead-log mode as the program writes it: 609 matches, the
// settings and the profile, in `folder` (made reachable by any user). With
// `log_left` its last save stays in the log (day 11), as a save's connection
// leaves it; else every connection has closed and neither "-wal" nor "-shm"
// remains. Then the folder and the files are made read-only.
void write_unwritable_store(const test::TempDir& home, const std::string& folder, bool log_left, bool without_shm) {
    // home is opened to 0755 so another user can reach the folder inside it.
    fs::permissions(home.path(), fs::perms(0755));
    fs::create_directory(folder);
    const std::string db = folder + "/tarvo.db";
    {
        auto history = test::history_connection(db);
        ASSERT_TRUE(history);
        // All 609 games and their two players each go in one transaction, so the seeding costs a
        // single commit.
        SQLite::Transaction transaction(*history);
        for (int i = 1; i <= 609; ++i) {
            // Games start 60 seconds apart and each ends 50 seconds after its start, so start
            // times rise with i.
            int64_t id = test::seed_game(*history, {.started_at = 1714564800 + 60 * i, .ended_at = 1714564800 + 60 * i + 50,
                                                   .my_tag = "흑요석#3456", .opponent = "Иван#2211", .result = "win"});
            test::seed_player(*history, id, "흑요석#3456", 1, 0, 0);
            test::seed_player(*history, id, "Иван#2211", 2, 1, 1);
        }
        transaction.commit();
    }
    AppSettings stored;
    stored.language = Lang::ko;
    stored.day_start_hour = 9;
    stored.presets[0].name = "Streams";
    settings_save(stored, db);
    profile_save(db, "흑요석#3456");
    // The saves must have left the store in write-ahead-log mode, or the read-only cases below
    // would test nothing.
    ASSERT_EQ(test::store_connection(db)->execAndGet("PRAGMA journal_mode").getString(), "wal");
    if (log_left) {
        stored.day_start_hour = 11;
        settings_save(stored, db);
    }
    // After the saves, a "-wal" and a "-shm" exist exactly when log_left holds.
    EXPECT_EQ(fs::exists(db + "-wal"), log_left);
    EXPECT_EQ(fs::exists(db + "-shm"), log_left);
    // Removing the "-shm" while the log keeps its commits builds the stale-read case.
    if (without_shm) fs::remove(db + "-shm");
    // Files at 0444 and the folder at 0555 can be read and listed, but nothing new can be created
    // there, including a fresh "-shm".
    for (const std::string& file : {db, db + "-wal", db + "-shm"}) {
        if (fs::exists(file)) fs::permissions(file, fs::perms(0444));
    }
    fs::permissions(folder, fs::perms(0555));
}

// In a folder its user may read but not write, SQLite can create no "-shm"
// for a store in write-ahead-log mode. Everything loads all the same; only
// the saves fail, each with its one line.
TEST(Database, AWalStoreInAFolderThatCannotBeWrittenLoadsAndOnlySavesFail) {
    // The cases are a cleanly closed store, the same in a folder named like a URI, and one whose
    // last save is still in its log.
    struct Case {
        const char* name;
        const char* folder;
        bool log_left;
    } cases[] = {
        {"closed cleanly", "data", false},
        {"closed cleanly, a folder name that looks like a URI", "file:x?mode=rw#%41 y", false},
        {"its log left beside it", "data", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir home;
        const std::string folder = home.file(c.folder);
        write_unwritable_store(home, folder, c.log_left, false);
        std::string report = test::run_unprivileged([&] { return unwritable_store_report(folder, folder + "/tarvo.db"); });
        // Day 11 can only appear if the log's commit is read even without write access. Otherwise
        // the last checkpointed save gives day 9.
        const int day = c.log_left ? 11 : 9;
        EXPECT_EQ(report, fmt::format("preset Streams, day {}, language ko, chosen true\n"
                                      "tag 흑요석#3456\n"
                                      "page 500, lineups 500, failure \"\", every row 609\n"
                                      "load lines: "
                                      "save lines: one settings line, read-only\n"
                                      "after the saves: day {}, tag 흑요석#3456\n",
                                      day, day));
        // The folder gets its write permission back, without which its files could not be removed.
        fs::permissions(folder, fs::perms(0755));
    }
}

// A log with commits but without its "-shm" cannot be read there, and the
// store is not read without it (that would show the settings before the
// log's commits as if they were the last): the history says why.
TEST(Database, ALogWithoutItsShmInAFolderThatCannotBeWrittenIsNotReadStale) {
    // The expected text shows every value falling back at once: an empty preset name, day 6,
    // English, not chosen and an empty tag. The history carries SQLite's open error, and the
    // settings log one line for the load and one for the save.
    test::TempDir home;
    const std::string folder = home.file("data");
    write_unwritable_store(home, folder, true, true);
    std::string report = test::run_unprivileged([&] { return unwritable_store_report(folder, folder + "/tarvo.db"); });
    EXPECT_EQ(report,
              "preset , day 6, language en, chosen false\n"
              "tag \n"
              "page 0, lineups 0, failure \"unable to open database file\", every row 0\n"
              "load lines: settings: cannot read the settings: unable to open database file\n"
              "save lines: settings: settings not saved: unable to open database file\n"
              "after the saves: day 6, tag \n");
    fs::permissions(folder, fs::perms(0755));
}

// Whether a failure may pass is judged from SQLite's own result code, the same
// wherever it is met: at the open, at a statement or at the commit.
// A connection waits its busy timeout in all: statements that each meet a
// lock held elsewhere share the time, so an operation of several statements
// (a schema step, then its write) never waits a multiple of it.
TEST(Database, TheLockWaitsOfOneConnectionShareItsBusyTimeout) {
    test::TempDir home;
    const std::string path = home.file("tarvo.db");
    test::store_connection(path)->exec("CREATE TABLE t (x INTEGER)");
    // The hold blocks writes to the file for as long as it lives, so every insert below meets the
    // lock.
    test::StoreHold hold(path, test::StoreHold::Kind::blocks_writes);
    // A one-second busy timeout makes the shared wait measurable.
    StoreConnection store = open_store_to_write(path, std::chrono::seconds(1));
    ASSERT_TRUE(store.db);
    const auto start = std::chrono::steady_clock::now();
    for (int statement = 0; statement < 3; ++statement) {
        // Masking with 0xff strips the extended bits and leaves SQLite's primary result code.
        EXPECT_EQ(store.db->tryExec("INSERT INTO t VALUES (1)") & 0xff, SQLITE_BUSY);
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    // The 900 ms floor shows the first statement really waited. Staying under 2 s shows the three
    // statements did not each wait the full second, which would take about 3 s.
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::milliseconds(2000)) << "each statement waited the whole timeout";
}

TEST(Database, EveryFailureSaysWhetherItMayPass) {
    using Kind = test::StoreHold::Kind;
    // failure_of opens with a 50 ms timeout and turns either a failed open or a thrown exception
    // into a StoreFailure. It returns the "no failure" sentinel if the write succeeds.
    auto failure_of = [](const std::function<void(SQLite::Database&)>& write, const std::string& path) {
        StoreConnection store = open_store_to_write(path, std::chrono::milliseconds(50));
        // An open that already failed reports its own StoreFailure, which is the at-the-open case.
        if (!store.db) return *store.failure;
        try {
            write(*store.db);
        } catch (const std::exception& error) {
            return store_failure(error, store.db.get());
        }
        return StoreFailure{"no failure", false};
    };
    auto insert = [](SQLite::Database& db) { db.exec("INSERT INTO t VALUES (1)"); };
    const struct Case {
        const char* what;
        std::function<StoreFailure(const std::string& path)> meet;
        std::string reason;
        bool may_pass;
    } cases[] = {
        {"a lock that blocks reads, at the open",
         [&](const std::string& path) {
             test::StoreHold hold(path, Kind::blocks_reads);
             return failure_of(insert, path);
         },
         "database is locked", true},
        {"a lock that blocks writes, at a statement",
         [&](const std::string& path) {
             test::StoreHold hold(path, Kind::blocks_writes);
             return failure_of(insert, path);
         },
         "database is locked", true},
        {"a full disk, at the commit",
         [&](const std::string& path) {
             test::FaultyDisk disk(fs::path(path).parent_path().string());
             disk.set_full(true);
             return failure_of(
                 [](SQLite::Database& db) {
                     SQLite::Transaction transaction(db);
                     db.exec("INSERT INTO t VALUES (1)");
                     transaction.commit();
                 },
                 path);
         },
         "the disk is full", true},
        {"a statement the store refuses",
         [&](const std::string& path) {
             return failure_of([](SQLite::Database& db) { db.exec("INSERT INTO t VALUES (-1)"); }, path);
         },
         "CHECK constraint failed: x > 0", false},
        {"a connection that is read-only",
         [&](const std::string& path) {
             SQLite::Database db(path, SQLite::OPEN_READONLY);
             try {
                 db.exec("INSERT INTO t VALUES (1)");
             } catch (const std::exception& error) {
                 return store_failure(error, &db);
             }
             return StoreFailure{"no failure", false};
         },
         "attempt to write a readonly database", false},
        {"a file replaced under the connection",
         [&](const std::string& path) {
             StoreConnection store = open_store_to_write(path, std::chrono::milliseconds(50));
             // The SELECT makes the connection read the original file before the swap.
             store.db->exec("SELECT * FROM t");
             // A new store is built beside the original and renamed over its path, so the open
             // connection is left on a file that is no longer at that path.
             test::store_connection(path + ".new")->exec("CREATE TABLE t (x INTEGER)");
             fs::rename(path + ".new", path);
             try {
                 store.db->exec("INSERT INTO t VALUES (1)");
             } catch (const std::exception& error) {
                 return store_failure(error, store.db.get());
             }
             return StoreFailure{"no failure", false};
         },
         "attempt to write a readonly database", true},
        {"not a database",
         [&](const std::string& path) {
             // 4096 bytes of 'x' overwrite the header, so SQLite no longer sees a database.
             std::ofstream(path, std::ios::trunc) << std::string(4096, 'x');
             return failure_of(insert, path);
         },
         "file is not a database", false},
        {"a folder that is not there",
         [&](const std::string& path) { return failure_of(insert, path + ".d/tarvo.db"); },
         "unable to open database file", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir home;
        const std::string path = home.file("tarvo.db");
        // Each case gets a fresh table whose CHECK refuses -1 but accepts 1, so the
        // refused-statement case fails for that reason alone.
        test::store_connection(path)->exec("CREATE TABLE t (x INTEGER CHECK (x > 0))");
        StoreFailure failure = c.meet(path);
        EXPECT_EQ(failure.reason, c.reason);
        EXPECT_EQ(failure.may_pass, c.may_pass);
    }
}

}  // namespace
}  // namespace tarvo
