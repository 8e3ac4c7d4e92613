// Start-up of the window run over a temporary data directory: what the window
// record starts with, and the four worker starts in order with what each gets;
// on a new account, the data folder made before the store is first opened.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "games/game_recorder.h"
#include "games/history_queries.h"
#include "main/create_app.h"
#include "main/run_claim.h"
#include "settings/database.h"
#include "settings/settings_store.h"
#include "support/faulty_disk.h"
#include "support/fresh_account.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace tarvo {
namespace {

struct Start {
    std::string thread;
    std::string db_path;  // empty for the threads that get none
    SharedLiveState live;
    Shared<AppSettings> settings;
};

class RecordingStarter final : public WorkerStarter {
public:
    void start_service(std::string db_path, SharedLiveState live, Shared<AppSettings> settings) override {
        starts.push_back({"service", db_path, live, settings});
    }
    void start_shm_poll(Shared<AppSettings> settings, SharedLiveState live) override {
        starts.push_back({"shm", "", live, settings});
    }
    void start_youtube(Shared<AppSettings> settings, SharedLiveState live) override {
        starts.push_back({"youtube", "", live, settings});
    }
    void start_game_watch(std::string db_path, SharedLiveState live, Shared<AppSettings> settings,
                          std::shared_ptr<ProgramEnd>) override {
        starts.push_back({"game-watch", db_path, live, settings});
    }
    std::vector<Start> starts;
};

class CreateApp : public ::testing::Test {
protected:
    test::TempDir home;
    test::ScopedEnv tarvo_home{"TARVO_HOME", home.path().c_str()};
    std::string db = home.file("tarvo.db");
    RecordingStarter starter;
};

TEST_F(CreateApp, FreshDataDirectoryGivesDefaultsAndTheFirstRun) {
    GuiApp app = create_app(db, starter);
    EXPECT_EQ(app.db_path, db);
    EXPECT_EQ(app.history.db_path, db);
    EXPECT_EQ(app.tag_text, "");
    EXPECT_TRUE(app.first_run);
    EXPECT_EQ(app.fonts_language, std::nullopt);
    EXPECT_EQ(app.editor_element, std::nullopt);
    EXPECT_EQ(app.selected_preset, 0u);
    EXPECT_FALSE(app.history_open);
    EXPECT_FALSE(app.sound_drop_second);
    EXPECT_EQ(app.history.filter.realm, kRealmFilterAny);
    EXPECT_TRUE(app.history.rows.empty());

    AppSettings settings = *app.app_settings->lock();
    EXPECT_EQ(settings.language, Lang::en);
    ASSERT_EQ(settings.presets.size(), 1u);
    EXPECT_EQ(settings.presets[0].name, "Preset");
    EXPECT_EQ(settings.presets[0].port, 4140);
    EXPECT_EQ(app.live->lock()->battle_tag, "");
}

TEST_F(CreateApp, TheFourThreadsStartInOrderWithTheSharedRecords) {
    GuiApp app = create_app(db, starter);
    ASSERT_EQ(starter.starts.size(), 4u);
    std::vector<std::string> order;
    for (const Start& start : starter.starts) {
        order.push_back(start.thread);
        EXPECT_EQ(start.live, app.live) << start.thread;
        EXPECT_EQ(start.settings, app.app_settings) << start.thread;
    }
    EXPECT_EQ(order, (std::vector<std::string>{"service", "shm", "youtube", "game-watch"}));
    EXPECT_EQ(starter.starts[0].db_path, db);
    EXPECT_EQ(starter.starts[3].db_path, db);
    // The records are shared by the window and the threads, not copied.
    EXPECT_EQ(app.live.use_count(), 5);
    EXPECT_EQ(app.app_settings.use_count(), 5);
}

TEST_F(CreateApp, AStoredLanguageWithoutProfileEndsTheFirstRun) {
    AppSettings stored;
    stored.language = Lang::ko;
    settings_save(stored, db);
    GuiApp app = create_app(db, starter);
    EXPECT_FALSE(app.first_run);
    EXPECT_EQ(app.tag_text, "");
    EXPECT_EQ(app.app_settings->lock()->language, Lang::ko);
}

TEST_F(CreateApp, TheStoredBattleTagFillsTheField) {
    profile_save(db, "Grubby#1278");
    GuiApp app = create_app(db, starter);
    EXPECT_EQ(app.tag_text, "Grubby#1278");
    EXPECT_TRUE(app.first_run);
}

// A store that is there but cannot be read: the window starts on the
// defaults with the first-run picker, its keeper saves nothing over the
// store, and the four threads run as always.
TEST_F(CreateApp, AStoreThatCannotBeReadStartsOnTheDefaultsAndIsNotWrittenOver) {
    AppSettings stored;
    stored.language = Lang::ko;
    settings_save(stored, db);
    test::FaultyDisk disk(home.path());
    disk.set_failing_reads(true);
    testing::internal::CaptureStderr();
    GuiApp app = create_app(db, starter);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(app.first_run);
    EXPECT_EQ(app.app_settings->lock()->language, Lang::en);
    ASSERT_TRUE(app.settings_keeper);
    EXPECT_EQ(app.settings_keeper->read_failure, (StoreFailure{"disk I/O error", true}));
    EXPECT_EQ(starter.starts.size(), 4u);
    disk.set_failing_reads(false);
    edit_settings_and_save(*app.app_settings, *app.settings_keeper, [](AppSettings& settings) {
        settings.day_start_hour = 1;
        return true;
    });
    EXPECT_EQ(settings_load(db).language, Lang::ko);
    EXPECT_EQ(settings_load(db).day_start_hour, 6u);
}

// An account whose home holds nothing yet, with none of the variables that
// name the data folder: the store goes in ~/.local/share.
class CreateAppOnANewAccount : public ::testing::Test {
protected:
    CreateAppOnANewAccount() {
        std::filesystem::permissions(root.path(), std::filesystem::perms(0755));
        std::filesystem::create_directory(home);
    }

    test::ScopedUmask umask{022};
    test::TempDir root;
    std::string home = root.file("home");
    test::FreshAccount account{home};
    std::string data_folder = home + "/.local/share";

    // As the program starts a window run: the store claimed, then the app.
    static GuiApp start_window_run(RecordingStarter& starter) {
        WindowRunClaim claim = claim_window_run();
        return create_app(claim.db_path, starter);
    }
};

TEST_F(CreateAppOnANewAccount, WhatTheFirstRunStoresIsThereAtTheNextStart) {
    testing::internal::CaptureStderr();
    {
        RecordingStarter starter;
        GuiApp first = start_window_run(starter);
        ASSERT_EQ(first.db_path, data_folder + "/tarvo.db");
        EXPECT_TRUE(first.first_run);
        // The picker's choice and a later change, saved as the window saves them.
        edit_settings_and_save(*first.app_settings, *first.settings_keeper, [](AppSettings& settings) {
            settings.language = Lang::pl;
            settings.day_start_hour = 5;
            return true;
        });
        profile_save(first.db_path, "Grubby#1278");
        // A match as the game-watch thread records it, in the store it was given.
        GameRecorder recorder;
        recorder.db_path = starter.starts.at(3).db_path;
        std::vector<RosterPlayer> duel = {{.name = "Grubby#1278", .race = 4, .team = 0, .color = 0},
                                          {.name = "Moon#22", .race = 8, .team = 1, .color = 1}};
        game_record_roster(recorder, true, "Grubby#1278", duel, "1v1", 1000, Realm::battlenet);
        ASSERT_TRUE(game_finish(recorder, 1600));
    }
    RecordingStarter starter;
    GuiApp next = start_window_run(starter);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    EXPECT_FALSE(next.first_run);
    EXPECT_EQ(next.app_settings->lock()->language, Lang::pl);
    EXPECT_EQ(next.app_settings->lock()->day_start_hour, 5u);
    EXPECT_EQ(next.tag_text, "Grubby#1278");
    std::vector<GameRow> rows = history_query(next.history.db_path, HistoryFilter{}, 10, kBusyTimeout);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].opponent, "Moon#22");
    EXPECT_EQ(rows[0].ended_at, 1600);
    EXPECT_EQ(test::mode_bits(home + "/.local"), 0700);
    EXPECT_EQ(test::mode_bits(data_folder), 0700);
}

TEST_F(CreateAppOnANewAccount, AMissingFolderNamedByTarvoHomeStaysMissing) {
    const std::string named = root.file("named");
    test::ScopedEnv tarvo_home("TARVO_HOME", named.c_str());
    RecordingStarter starter;
    testing::internal::CaptureStderr();
    GuiApp app = start_window_run(starter);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(app.db_path, named + "/tarvo.db");
    EXPECT_FALSE(std::filesystem::exists(named));
    EXPECT_FALSE(std::filesystem::exists(home + "/.local"));
    // The run goes on without a store and says so, as before.
    EXPECT_NE(err.find("settings: cannot open the database \"" + named + "/tarvo.db\"\n"), std::string::npos) << err;
}

// HOME names a folder that is not there: it is not made, and one line says
// why the run has no store.
TEST_F(CreateAppOnANewAccount, AMissingHomeIsNotMadeAndSaidInOneLine) {
    const std::string missing = root.file("gone");
    test::FreshAccount gone_account(missing);
    RecordingStarter starter;
    testing::internal::CaptureStderr();
    GuiApp app = start_window_run(starter);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "settings: cannot create the data folder \"" + missing + "/.local/share\": \"" + missing +
                       "\" does not exist\n");
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_TRUE(app.first_run);
    EXPECT_EQ(starter.starts.size(), 4u);
}

// A home its user cannot write: the reason is said once, and the window run
// starts all the same, with the defaults and its four threads.
TEST_F(CreateAppOnANewAccount, AHomeThatCannotBeWrittenIsSaidOnceAndTheRunGoesOn) {
    std::filesystem::permissions(home, std::filesystem::perms(0555));
    std::string report = test::run_unprivileged([] {
        RecordingStarter starter;
        testing::internal::CaptureStderr();
        GuiApp app = start_window_run(starter);
        std::string err = testing::internal::GetCapturedStderr();
        return err + "first run " + std::to_string(app.first_run) + ", threads " +
               std::to_string(starter.starts.size()) + "\n";
    });
    const std::string line =
        "settings: cannot create the data folder \"" + data_folder + "\": Permission denied\n";
    EXPECT_TRUE(report.starts_with(line)) << report;
    EXPECT_EQ(report.find(line, 1), std::string::npos) << report;
    EXPECT_TRUE(report.ends_with("first run 1, threads 4\n")) << report;
    EXPECT_FALSE(std::filesystem::exists(home + "/.local"));
    std::filesystem::permissions(home, std::filesystem::perms(0755));
}

}  // namespace
}  // namespace tarvo
