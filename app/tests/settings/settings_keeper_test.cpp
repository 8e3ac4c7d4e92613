// The window's hold on the store over faults of the machine: a store that is
// there but cannot be read is never written over and is read again every few
// seconds; a save that does not land stays pending until it does, also at
// close; a failure that never passes by itself is said once and tried again
// only after the long pause or at the user's next edit; an absent or empty
// store is a new one. The clock moves only when a test moves it.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings/database.h"
#include "settings/settings_keeper.h"
#include "settings/settings_store.h"
#include "support/faulty_disk.h"
#include "support/manual_wait_clock.h"
#include "support/store_dump.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What a user sets over a season: language, options, two presets, moved elements.
AppSettings season_settings() {
    AppSettings settings;
    settings.language = Lang::pl;
    settings.observer_mode = true;
    settings.day_start_hour = 9;
    settings.chat_channel = "grubby";
    settings.presets[0].name = "Default";
    settings.presets[0].elements["chat"].x = 123;
    preset_add_copy(settings.presets, 0, "Tournament");
    settings.presets[1].elements["clock"].y = 45;
    return settings;
}

class Keeper : public testing::Test {
protected:
    Keeper() {
        settings_save(season, db);
        // As a store is after the window's first save: the presets' text in
        // the order in which a loaded record writes it back.
        season = settings_load(db);
        settings_save(season, db);
        profile_save(db, "Grubby#1278");
    }

    // The window's start on the test's clock; the lines it writes on standard error.
    std::string start() {
        testing::internal::CaptureStderr();
        StoreStart started = start_from_store(db, clock);
        keeper = started.keeper;
        shown = make_shared_guarded<AppSettings>(started.contents.settings);
        contents = started.contents;
        return testing::internal::GetCapturedStderr();
    }
    bool edit(const std::function<void(AppSettings&)>& change) {
        return edit_settings_and_save(*shown, *keeper, [&](AppSettings& settings) {
            change(settings);
            return true;
        });
    }
    std::optional<StoreContents> retry_after(std::chrono::milliseconds wait) {
        clock.advance(wait);
        return keep_store(*keeper, *shown);
    }

    // Two minutes of a window over the store, the retry run every second: the
    // start, `after_start` and an edit at second 0, five edits and a new tag at
    // seconds 30 to 34. Tells the lines on standard error, the status line
    // after the first edit and the seconds at which the store was tried
    // (opened).
    std::string two_minutes(const std::function<void()>& after_start) {
        std::string tried;
        int opens = disk.store_opens();
        auto note_try = [&](int second) {
            if (disk.store_opens() > opens) tried += " " + std::to_string(second);
            opens = disk.store_opens();
        };
        std::string lines = start();
        after_start();
        testing::internal::CaptureStderr();
        edit([](AppSettings& settings) { settings.day_start_hour = 1; });
        const std::string status = store_status_line(*keeper);
        note_try(0);
        for (int second = 1; second <= 120; ++second) {
            retry_after(1s);
            if (second >= 30 && second < 35) {
                edit([&](AppSettings& settings) { settings.day_start_hour = static_cast<std::uint32_t>(second % 24); });
            }
            if (second == 34) save_battle_tag(*keeper, "Other#2");
            note_try(second);
        }
        lines += testing::internal::GetCapturedStderr();
        return "lines: " + lines + "status: " + status + "\ntried at:" + tried + "\n";
    }

    test::TempDir home;
    std::string db = home.file("tarvo.db");
    test::FaultyDisk disk{home.path()};
    AppSettings season = season_settings();
    test::ManualWaitClock clock;
    std::shared_ptr<SettingsKeeper> keeper;
    Shared<AppSettings> shown;
    StoreContents contents;
};

AppSettings new_store_settings() {
    AppSettings settings;
    settings.presets[0].name = "Preset";
    return settings;
}

// The fault of the issue's user: the store cannot be read at the start, the
// fault passes, and the user edits before the store is read again. Nothing
// of the window's defaults reaches the store; the next read shows what it
// holds, and one edit after it changes that key alone.
TEST_F(Keeper, AStoreThatCouldNotBeReadIsNeverWrittenOverAndIsShownOnceItReads) {
    struct Case {
        const char* name;
        std::function<void()> fault;
        std::function<void()> heal;
        const char* reason;
    } cases[] = {
        {"a failing disk", [&] { disk.set_failing_reads(true); }, [&] { disk.set_failing_reads(false); },
         "disk I/O error"},
        {"a full disk, the last save still in its log, whose \"-shm\" is gone",
         [&] {
             settings_save(season, db);  // its connection leaves the log
             fs::remove(db + "-shm");
             disk.set_full(true);
         },
         [&] { disk.set_full(false); }, "the disk is full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::set<std::string> before = test::stored_values(db);
        c.fault();
        std::string err = start();
        EXPECT_EQ(err, std::string("settings: cannot read the settings: ") + c.reason +
                           " (nothing is saved over them until they can be read; tried again every few seconds)\n");
        EXPECT_EQ(keeper->read_failure, (StoreFailure{c.reason, true}));
        EXPECT_EQ(contents.settings, new_store_settings());
        EXPECT_FALSE(contents.language_chosen);
        EXPECT_EQ(contents.battle_tag, "");
        EXPECT_EQ(store_status_line(*keeper),
                  std::string("Settings could not be read (") + c.reason + "); changes are not kept yet.");

        EXPECT_EQ(retry_after(2900ms), std::nullopt);  // not due yet
        EXPECT_EQ(retry_after(100ms), std::nullopt);   // due, and still failing
        c.heal();
        // The picker's choice and more, made before the store is read again.
        EXPECT_TRUE(edit([](AppSettings& settings) {
            settings.language = Lang::ko;
            settings.observer_mode = false;
        }));
        save_battle_tag(*keeper, "Other#2");
        EXPECT_EQ(test::stored_values(db), before);

        std::optional<StoreContents> read = retry_after(3s);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->settings, season);
        EXPECT_EQ(read->battle_tag, "Grubby#1278");
        EXPECT_TRUE(read->language_chosen);
        EXPECT_EQ(*shown->lock(), season);
        EXPECT_EQ(store_status_line(*keeper), "");
        EXPECT_EQ(test::stored_values(db), before);

        edit([](AppSettings& settings) { settings.day_start_hour = 10; });
        EXPECT_EQ(test::changed_values(before, test::stored_values(db)),
                  std::set<std::string>{"app_options day_start_hour value = 10"});
        settings_save(season, db);
    }
}

// A file that is not a database is never written, however long the window runs.
TEST_F(Keeper, AFileThatIsNotADatabaseIsNeverWritten) {
    const std::string bytes(8192, 'x');
    std::ofstream(db, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_NE(start(), "");
    EXPECT_EQ(keeper->read_failure, (StoreFailure{"file is not a database", false}));
    for (int i = 0; i < 3; ++i) {
        edit([&](AppSettings& settings) { settings.day_start_hour = static_cast<std::uint32_t>(i); });
        save_battle_tag(*keeper, "Tag#" + std::to_string(i));
        EXPECT_EQ(retry_after(3s), std::nullopt);
    }
    save_pending_at_close(*keeper, *shown, std::chrono::steady_clock::now() + kCloseBudget);
    std::ifstream in(db, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
}

// " 0 3 6 ... 120": every retry period of two_minutes.
std::string every_retry_period() {
    std::string seconds;
    for (std::chrono::seconds at{0}; at <= 120s; at += kStoreRetryPeriod) seconds += " " + std::to_string(at.count());
    return seconds;
}

// How often each failure is tried and said. One that may pass (a full disk, a
// failing disk) is tried every few seconds, an edit meanwhile waiting for the
// retry. One that never passes is said once, however often it is met, and
// is tried again only after the long pause or at each edit, since the user
// may have mended the store; a store that could not be read is not tried at
// an edit, which is not saved over it.
TEST_F(Keeper, AFailureThatNeverPassesIsSaidOnceAndTriedOnlyAtAnEditOrAfterTheLongPause) {
    const std::string not_a_database(8192, 'x');
    const std::string edits_and_a_pause = " 0 30 31 32 33 34 94";
    const struct Case {
        const char* name;
        std::function<void()> before_start;
        std::function<void()> after_start;
        bool unprivileged;
        std::string lines;
        std::string status;
        std::string tried;
    } cases[] = {
        {"a full disk", [] {}, [&] { disk.set_full(true); }, false,
         "settings: changes not saved: the disk is full (kept, and tried again every few seconds)\n",
         "Changes are not saved yet (the disk is full); trying again every few seconds.", every_retry_period()},
        {"a failing disk", [&] { disk.set_failing_reads(true); }, [] {}, false,
         "settings: cannot read the settings: disk I/O error (nothing is saved over them until they can be read; "
         "tried again every few seconds)\n",
         "Settings could not be read (disk I/O error); changes are not kept yet.", every_retry_period()},
        {"a file that is not a database",
         [&] { std::ofstream(db, std::ios::binary | std::ios::trunc) << not_a_database; }, [] {}, false,
         "settings: cannot read the settings: file is not a database (nothing is saved over them until they can be "
         "read)\n",
         "Settings could not be read (file is not a database); changes are not saved.", " 0 60 120"},
        {"a missing folder", [&] { db = home.file("missing") + "/tarvo.db"; }, [] {}, false,
         "settings: changes cannot be saved: unable to open database file\n",
         "Changes cannot be saved (unable to open database file).", edits_and_a_pause},
        // Root writes the file anyway: the window runs as another user.
        {"a store the user cannot write", [&] { fs::permissions(home.path(), fs::perms(0755)); }, [] {}, true,
         "settings: changes cannot be saved: attempt to write a readonly database\n",
         "Changes cannot be saved (attempt to write a readonly database).", edits_and_a_pause},
    };
    int store = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A store of its own, written as the fixture's, by this user.
        const std::string folder = home.file("store " + std::to_string(++store));
        fs::create_directory(folder);
        db = folder + "/tarvo.db";
        settings_save(season, db);
        profile_save(db, "Grubby#1278");
        c.before_start();
        auto run = [&] { return two_minutes(c.after_start); };
        EXPECT_EQ(c.unprivileged ? test::run_unprivileged(run) : run(),
                  "lines: " + c.lines + "status: " + c.status + "\ntried at:" + c.tried + "\n");
        disk.set_full(false);
        disk.set_failing_reads(false);
    }
}

// A store that refuses for good is said again when its reason changes, and
// after it has worked again; the user's next edit after it is mended lands,
// and the tag kept meanwhile follows with the next retry, due at once.
TEST_F(Keeper, ARefusingStoreIsSaidAgainForANewReasonAndTakesTheEditOnceMended) {
    const std::string folder = home.file("missing");
    db = folder + "/tarvo.db";
    EXPECT_EQ(start(), "");
    testing::internal::CaptureStderr();
    edit([](AppSettings& settings) { settings.day_start_hour = 1; });
    edit([](AppSettings& settings) { settings.day_start_hour = 2; });
    fs::create_directory(folder);
    std::ofstream(db, std::ios::binary) << std::string(8192, 'x');
    edit([](AppSettings& settings) { settings.day_start_hour = 3; });
    save_battle_tag(*keeper, "Other#2");
    EXPECT_EQ(store_status_line(*keeper), "Changes cannot be saved (file is not a database).");

    fs::remove(db);
    edit([](AppSettings& settings) { settings.day_start_hour = 4; });
    EXPECT_TRUE(keeper->save_pending()) << "the tag waits for the retry";
    EXPECT_EQ(retry_after(0ms), std::nullopt);
    EXPECT_FALSE(keeper->save_pending());
    EXPECT_EQ(store_status_line(*keeper), "");
    EXPECT_EQ(settings_load(db).day_start_hour, 4u);
    EXPECT_EQ(profile_load(db), "Other#2");

    fs::remove_all(folder);
    edit([](AppSettings& settings) { settings.day_start_hour = 5; });
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "settings: changes cannot be saved: unable to open database file\n"
              "settings: changes cannot be saved: file is not a database\n"
              "settings: changes cannot be saved: unable to open database file\n");
}

// A save that a full disk refuses stays pending: the line says so once, an
// edit meanwhile waits for the retry, and the retry every few seconds lands
// it once space is back, without another edit. What is stored then is what
// the window shows.
TEST_F(Keeper, ASaveThatDidNotLandIsRetriedUntilItLands) {
    EXPECT_EQ(start(), "");
    ASSERT_EQ(contents.settings, season);
    disk.set_full(true);
    testing::internal::CaptureStderr();
    edit([](AppSettings& settings) { settings.observer_mode = false; });
    EXPECT_EQ(store_status_line(*keeper), "Changes are not saved yet (the disk is full); trying again every few seconds.");
    const int faults_after_the_save = disk.faults();
    edit([](AppSettings& settings) { settings.day_start_hour = 11; });
    save_battle_tag(*keeper, "Grubby#9");
    EXPECT_EQ(disk.faults(), faults_after_the_save) << "an edit while a save is pending waits for the retry";

    EXPECT_EQ(retry_after(3s), std::nullopt);  // still full
    EXPECT_TRUE(keeper->save_pending());
    disk.set_full(false);
    EXPECT_EQ(retry_after(2s), std::nullopt);
    EXPECT_TRUE(keeper->save_pending()) << "the next try is not due yet";
    EXPECT_EQ(retry_after(1s), std::nullopt);
    EXPECT_FALSE(keeper->save_pending());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "settings: changes not saved: the disk is full (kept, and tried again every few seconds)\n");
    EXPECT_EQ(store_status_line(*keeper), "");

    StoreResult<StoredSettings> stored = settings_read(db, kBusyTimeout);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->settings, *shown->lock());
    EXPECT_FALSE(stored->settings.observer_mode);
    EXPECT_EQ(stored->settings.day_start_hour, 11u);
    EXPECT_EQ(profile_load(db), "Grubby#9");

    // A later outage is said again.
    disk.set_full(true);
    testing::internal::CaptureStderr();
    edit([](AppSettings& settings) { settings.day_start_hour = 12; });
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
}

// The window closes while a save is pending: one more try, and a line when
// that one does not land either. A store that was never read is left alone.
TEST_F(Keeper, AtCloseAPendingSaveGetsOneMoreTry) {
    struct Case {
        const char* name;
        bool space_back;
        const char* line;
    } cases[] = {
        {"space back before the close", true, ""},
        {"still full", false, "settings: changes not saved at close: the disk is full\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        disk.set_full(false);
        start();
        disk.set_full(true);
        testing::internal::CaptureStderr();
        edit([&](AppSettings& settings) { settings.day_start_hour = c.space_back ? 4 : 5; });
        testing::internal::GetCapturedStderr();
        disk.set_full(!c.space_back);
        testing::internal::CaptureStderr();
        save_pending_at_close(*keeper, *shown, std::chrono::steady_clock::now() + kCloseBudget);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        disk.set_full(false);
        EXPECT_EQ(settings_load(db).day_start_hour, c.space_back ? 4u : 9u);
        settings_save(season, db);
    }

    disk.set_failing_reads(true);
    start();
    disk.set_failing_reads(false);
    edit([](AppSettings& settings) { settings.day_start_hour = 6; });
    const std::set<std::string> before = test::stored_values(db);
    save_pending_at_close(*keeper, *shown, std::chrono::steady_clock::now() + kCloseBudget);
    EXPECT_EQ(test::stored_values(db), before);
}

// Nothing is there to lose in a store that is absent or empty (a first run on
// a full disk leaves an empty file): the defaults, the first run, and saves
// that land, at once or once space is back.
TEST_F(Keeper, AnAbsentOrEmptyStoreIsANewStore) {
    struct Case {
        const char* name;
        bool file;
        bool full;
    } cases[] = {
        {"no file", false, false},
        {"an empty file", true, false},
        {"an empty file on a full disk", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        disk.set_full(false);
        fs::remove(db);
        if (c.file) std::ofstream(db, std::ios::binary);
        disk.set_full(c.full);
        EXPECT_EQ(start(), "");
        EXPECT_EQ(keeper->read_failure, std::nullopt);
        EXPECT_EQ(contents.settings, new_store_settings());
        EXPECT_FALSE(contents.language_chosen);
        testing::internal::CaptureStderr();
        edit([](AppSettings& settings) { settings.language = Lang::pl; });
        EXPECT_EQ(keeper->save_pending(), c.full);
        disk.set_full(false);
        retry_after(3s);
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(keeper->save_pending());
        EXPECT_TRUE(language_chosen(db));
        EXPECT_EQ(settings_load(db).language, Lang::pl);
    }
}

}  // namespace
}  // namespace tarvo
