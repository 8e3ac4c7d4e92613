// Start-up of the window run over a temporary data directory: what the window
// record starts with, and the four worker starts in order with what each gets.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "main/create_app.h"
#include "settings/database.h"
#include "settings/settings_store.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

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
    void start_game_watch(std::string db_path, SharedLiveState live, Shared<AppSettings> settings) override {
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
    GuiApp app = create_app(starter);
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
    GuiApp app = create_app(starter);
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
    GuiApp app = create_app(starter);
    EXPECT_FALSE(app.first_run);
    EXPECT_EQ(app.tag_text, "");
    EXPECT_EQ(app.app_settings->lock()->language, Lang::ko);
}

TEST_F(CreateApp, TheStoredBattleTagFillsTheField) {
    profile_save(db, "Grubby#1278");
    GuiApp app = create_app(starter);
    EXPECT_EQ(app.tag_text, "Grubby#1278");
    EXPECT_TRUE(app.first_run);
}

}  // namespace
}  // namespace tarvo
