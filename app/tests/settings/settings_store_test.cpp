/*
 * Tests of the settings store kept in an SQLite file: fresh, legacy and damaged contents, how
 * option texts are parsed, round trips, how failures are reported, the size and durability of the
 * write-ahead log, and how an edit is saved while another connection holds the lock. The fixture
 * gives each test a private temporary folder and a path whose database does not exist yet. Its
 * helpers open a separate connection through test::store_connection to seed tables, set options or
 * count rows, so the code under test finds the file as another connection left it. Each test then
 * calls the store's load, save, write or language functions and checks what they return, print or
 * leave on disk.
 */
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <thread>

#include <SQLiteCpp/Statement.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "settings/database.h"
#include "settings/settings_keeper.h"
#include "settings/settings_store.h"
#include "settings/settings_table.h"
#include "support/store_connections.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// Each test gets its own empty folder; the database file does not exist yet.
class SettingsStore : public testing::Test {
protected:
    // The folder name joins the test's name and the process id, so runs of the same test in
    // different processes never share a folder; removing it first clears whatever an earlier
    // interrupted run left behind.
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("tarvo-settings-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
                   "-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // Only the path is made here; the file itself is created by whichever call first opens it.
        path_ = (folder_ / "tarvo.db").string();
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Each call opens a new connection and closes it when `db` goes out of scope. The ASSERT
    // inside this void helper returns from the helper only, not from the test.
    void exec(const std::string& sql) {
        auto db = test::store_connection(path_);
        ASSERT_TRUE(db);
        db->exec(sql);
    }

    // The schema is ensured first, so an option can be set on an absent file before anything has
    // been saved.
    void set_option(const std::string& key, const std::string& value) {
        auto db = test::store_connection(path_);
        ASSERT_TRUE(db);
        ASSERT_TRUE(settings_ensure_schema(*db));
        ASSERT_TRUE(app_option_set(*db, key, value));
    }

    // Returns -1 when no connection opens, so a count check then fails instead of dereferencing an
    // empty connection.
    int count(const std::string& sql) {
        auto db = test::store_connection(path_);
        return db ? db->execAndGet(sql).getInt() : -1;
    }

    fs::path folder_;
    std::string path_;
};

// The element map a new preset holds, used as the expected value wherever a row should fall back
// to its defaults.
ElementMap default_map() {
    ElementMap elements;
    default_elements_map(elements);
    return elements;
}

// Loading an absent file yields default settings whose first preset is named "Preset", with port
// 4140 and the default elements. It also creates both tables, while nothing marks a language as
// chosen until a save writes one.
TEST_F(SettingsStore, FreshDatabaseLoadsTheDefaults) {
    EXPECT_FALSE(fs::exists(path_));
    AppSettings loaded = settings_load(path_);
    AppSettings expected;
    expected.presets[0].name = "Preset";
    EXPECT_EQ(loaded, expected);
    ASSERT_EQ(loaded.presets.size(), 1u);
    EXPECT_EQ(loaded.presets[0].port, 4140);
    EXPECT_EQ(loaded.presets[0].elements, default_map());
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('settings', 'app_options')"), 2);

    EXPECT_FALSE(language_chosen(path_));
    loaded.language = Lang::ko;
    settings_save(loaded, path_);
    EXPECT_TRUE(language_chosen(path_));
    EXPECT_EQ(settings_load(path_).language, Lang::ko);
}

// Asking whether a language was chosen leaves no table behind, unlike a load.
TEST_F(SettingsStore, LanguageChosenOnAnEmptyFile) {
    EXPECT_FALSE(language_chosen(path_));
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master"), 0);
}

// A table with only the eight legacy columns is widened on load to 25 columns. Both rows are kept,
// and the unknown id 'my_own' survives as one extra element next to the built-ins.
TEST_F(SettingsStore, LegacyTableGainsTheLaterColumns) {
    exec("CREATE TABLE settings (id TEXT PRIMARY KEY, visible INTEGER NOT NULL, mode TEXT NOT NULL, "
         "show_ms INTEGER NOT NULL, interval_ms INTEGER NOT NULL, x REAL NOT NULL, y REAL NOT NULL, "
         "scale REAL NOT NULL)");
    exec("INSERT INTO settings VALUES ('chat', 0, 'cyclic', 1000, 2000, 5, 6.5, 2)");
    exec("INSERT INTO settings VALUES ('my_own', 1, 'always', 1, 2, 3, 4, 1)");

    AppSettings loaded = settings_load(path_);
    EXPECT_EQ(count("SELECT COUNT(*) FROM pragma_table_info('settings')"), 25);
    EXPECT_EQ(count("SELECT COUNT(*) FROM settings"), 2);

    const ElementMap& elements = loaded.presets[0].elements;
    EXPECT_EQ(elements.size(), ELEMENT_IDS.size() + 1);
    ElementSettings chat = default_element_settings();
    chat.visible = false;
    chat.mode = ElementMode::Cyclic;
    chat.show_ms = 1000;
    chat.interval_ms = 2000;
    chat.x = 5;
    chat.y = 6.5f;
    chat.scale = 2;
    EXPECT_EQ(elements.at("chat"), chat);  // the new columns hold the defaults, 0.72 and 0.8 exactly
    EXPECT_EQ(elements.at("my_own").show_ms, 1u);
    EXPECT_EQ(elements.at("hero_panel"), default_map().at("hero_panel"));
}

// Each text is stored alone and read back. For day_start_hour, a leading "+" and leading zeros are
// accepted, and so is the top of the 32-bit range, 4294967295. A minus sign, a lone sign, any
// space, empty text or 4294967296 (one past that top) gives the default, 6. Flags read "1" as
// true, so "true" reads as false. Enum texts that match no known value fall back: "colour" gives
// "off", "slide_in_left" and "Scale" (capitalised) give Fade, and "de" gives English.
TEST_F(SettingsStore, OptionTexts) {
    struct Case {
        const char* key;
        const char* text;
        std::function<bool(const AppSettings&)> check;
    };
    const Case cases[] = {
        {"day_start_hour", "+7", [](const AppSettings& s) { return s.day_start_hour == 7; }},
        {"day_start_hour", "07", [](const AppSettings& s) { return s.day_start_hour == 7; }},
        {"day_start_hour", "4294967295", [](const AppSettings& s) { return s.day_start_hour == 4294967295u; }},
        {"day_start_hour", "-1", [](const AppSettings& s) { return s.day_start_hour == 6; }},
        {"day_start_hour", "+", [](const AppSettings& s) { return s.day_start_hour == 6; }},
        {"day_start_hour", "7 ", [](const AppSettings& s) { return s.day_start_hour == 6; }},
        {"day_start_hour", " 7", [](const AppSettings& s) { return s.day_start_hour == 6; }},
        {"day_start_hour", "", [](const AppSettings& s) { return s.day_start_hour == 6; }},
        {"day_start_hour", "4294967296", [](const AppSettings& s) { return s.day_start_hour == 6; }},
        {"observer_mode", "1", [](const AppSettings& s) { return s.observer_mode; }},
        {"observer_mode", "true", [](const AppSettings& s) { return !s.observer_mode; }},
        {"chat_twitch_colors", "true", [](const AppSettings& s) { return !s.chat_twitch_colors; }},
        {"chat_icons", "colour", [](const AppSettings& s) { return s.chat_icons == "off"; }},
        {"chat_icons", "accent", [](const AppSettings& s) { return s.chat_icons == "accent"; }},
        {"chat_enter", "slide_in_left", [](const AppSettings& s) { return s.chat_enter == ChatAnimation::Fade; }},
        {"chat_enter", "slide_up", [](const AppSettings& s) { return s.chat_enter == ChatAnimation::SlideUp; }},
        {"chat_exit", "Scale", [](const AppSettings& s) { return s.chat_exit == ChatAnimation::Fade; }},
        {"chat_message_ms", "1", [](const AppSettings& s) { return s.chat_message_ms == 1; }},
        {"language", "zh-Hans", [](const AppSettings& s) { return s.language == Lang::zh_hans; }},
        {"language", "de", [](const AppSettings& s) { return s.language == Lang::en; }},
        {"chat_platform", "youtube",
         [](const AppSettings& s) { return !s.chat_twitch_on && s.chat_youtube_on; }},
        {"chat_platform", "twitch", [](const AppSettings& s) { return s.chat_twitch_on && !s.chat_youtube_on; }},
    };
    for (const Case& c : cases) {
        // Removing the file keeps an option from an earlier case out of this one.
        fs::remove(path_);
        set_option(c.key, c.text);
        EXPECT_TRUE(c.check(settings_load(path_))) << c.key << " = \"" << c.text << "\"";
    }

    // "language" = "de" names no language but still counts as chosen.
    fs::remove(path_);
    set_option("language", "de");
    EXPECT_TRUE(language_chosen(path_));

    // The two flags decide over the older platform choice.
    fs::remove(path_);
    // "youtube" alone turns Twitch off, as the case above shows; the explicit chat_twitch_on flag
    // set after it turns Twitch back on.
    set_option("chat_platform", "youtube");
    set_option("chat_twitch_on", "1");
    AppSettings both = settings_load(path_);
    EXPECT_TRUE(both.chat_twitch_on);
    EXPECT_TRUE(both.chat_youtube_on);
}

// Covers a newline inside content, quotes in a preset name, a URL, zero hours and 4294967295
// milliseconds; all must come back equal except the erased "images" entry.
TEST_F(SettingsStore, SaveThenLoadRoundTrip) {
    AppSettings settings;
    settings.presets[0].name = "Main";
    settings.presets[0].elements["first_extra"].content = "line 1\nline 2";
    settings.presets[0].elements["chat"].bg_opacity = 0.33f;
    settings.presets[0].elements["chat"].mode = ElementMode::Cyclic;
    settings.presets[0].elements["chat"].anim_exit = AnimationKind::SlideDown;
    settings.presets[0].elements["clock"].x = 1234.567f;
    preset_add_copy(settings.presets, 0, "Second");
    settings.presets[1].elements["second_extra"].scope = ElementScope::OutOfMatch;
    settings.presets[1].elements["notes"].volume = 0.1f;
    preset_add_copy(settings.presets, 1, "Drei \"3\"");
    settings.presets[2].elements.erase("images");  // comes back as the default entry
    settings.day_start_hour = 0;
    settings.observer_mode = true;
    settings.chat_channel = "some_channel";
    settings.chat_youtube = "https://www.youtube.com/watch?v=abc";
    settings.chat_twitch_on = false;
    settings.chat_youtube_on = true;
    settings.chat_message_ms = 123;
    settings.chat_max_messages = 0;
    settings.chat_enter = ChatAnimation::Scale;
    settings.chat_exit = ChatAnimation::None;
    settings.chat_anim_ms = 4294967295u;
    settings.chat_twitch_colors = false;
    settings.chat_icons = "color";
    settings.language = Lang::pl;

    settings_save(settings, path_);
    AppSettings loaded = settings_load(path_);
    AppSettings expected = settings;
    // The only expected difference: the erased element returns as its per-id default.
    expected.presets[2].elements["images"] = default_map().at("images");
    EXPECT_EQ(loaded, expected);

    // A second save over the first one changes what it changed.
    settings.presets[1].port = 5000;
    settings.presets[0].elements["chat"].visible = false;
    settings_save(settings, path_);
    loaded = settings_load(path_);
    EXPECT_EQ(loaded.presets[1].port, 5000);
    EXPECT_FALSE(loaded.presets[0].elements.at("chat").visible);
    // One row per built-in element plus "first_extra": only the first preset's elements live in
    // this table, and a second save replaces rows instead of adding them.
    EXPECT_EQ(count("SELECT COUNT(*) FROM settings"), static_cast<int>(ELEMENT_IDS.size() + 1));
}

// Three damaged rows: a negative show_ms, a blob where text is expected, and a mode spelled with a
// capital letter.
TEST_F(SettingsStore, OneBadRowKeepsItsDefaultOnly) {
    AppSettings settings;
    settings.presets[0].elements["chat"].x = 50;
    settings.presets[0].elements["clock"].x = 60;
    settings.presets[0].elements["notes"].mode = ElementMode::Cyclic;
    settings_save(settings, path_);
    exec("UPDATE settings SET show_ms = -1 WHERE id = 'chat'");
    exec("UPDATE settings SET accent = x'35' WHERE id = 'hero_panel'");  // not text
    exec("UPDATE settings SET mode = 'Cyclic' WHERE id = 'notes'");

    testing::internal::CaptureStderr();
    AppSettings loaded = settings_load(path_);
    std::string log = testing::internal::GetCapturedStderr();

    const ElementMap& elements = loaded.presets[0].elements;
    // The whole chat row falls back to its defaults, so its saved x of 50 is lost as well, while
    // the notes row keeps its other fields and only its mode falls back to Always.
    EXPECT_EQ(elements.at("chat"), default_map().at("chat"));
    EXPECT_EQ(elements.at("hero_panel"), default_map().at("hero_panel"));
    EXPECT_EQ(elements.at("clock").x, 60.0f);
    EXPECT_EQ(elements.at("notes").mode, ElementMode::Always);
    EXPECT_THAT(log, HasSubstr("settings: element row \"chat\" ignored"));
    EXPECT_THAT(log, HasSubstr("settings: element row \"hero_panel\" ignored"));
}

// The app_options table is made by hand before any load; each case stores one presets text and one
// clock row with x = 77.
TEST_F(SettingsStore, StoredPresetsText) {
    exec("CREATE TABLE app_options (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    struct Case {
        const char* text;
        std::size_t presets;
        const char* first_name;
    } cases[] = {
        {"[]", 1, "Preset"},
        {"not json", 1, "Preset"},
        {"[{\"name\":\"\",\"port\":4200}]", 1, "Preset"},
        {"[{\"name\":\"Mine\",\"port\":4200,\"elements\":{\"chat\":{\"x\":1}}},{\"name\":\"B\",\"port\":4201,"
         "\"elements\":{\"odd\":{}}}]",
         2, "Mine"},
    };
    for (const Case& c : cases) {
        fs::remove(path_);
        set_option("presets", c.text);
        // This insert names only the legacy columns; it succeeds because set_option's schema call
        // has already created the settings table.
        exec("INSERT INTO settings (id, visible, mode, show_ms, interval_ms, x, y, scale) "
             "VALUES ('clock', 1, 'always', 1, 1, 77, 1, 1)");
        testing::internal::CaptureStderr();
        AppSettings loaded = settings_load(path_);
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(loaded.presets.size(), c.presets) << c.text;
        EXPECT_EQ(loaded.presets[0].name, c.first_name) << c.text;
        // The first preset's elements come from the defaults and the table only.
        EXPECT_EQ(loaded.presets[0].elements.at("chat").x, 10.0f) << c.text;
        EXPECT_EQ(loaded.presets[0].elements.at("clock").x, 77.0f) << c.text;
        EXPECT_EQ(loaded.presets[0].elements.size(), ELEMENT_IDS.size()) << c.text;
    }
    // The other presets gain the built-in elements they lack, with their per-id defaults.
    AppSettings loaded = settings_load(path_);
    const ElementMap& second = loaded.presets[1].elements;
    EXPECT_EQ(second.size(), ELEMENT_IDS.size() + 1);
    // An id with no per-id default gets the generic element defaults, while built-ins use their
    // own: units_panel hidden, clock shown in matches only.
    EXPECT_EQ(second.at("odd"), default_element_settings());
    EXPECT_FALSE(second.at("units_panel").visible);
    EXPECT_EQ(second.at("clock").scope, ElementScope::InMatch);

    // An unnamed first preset is named in the stored language.
    set_option("presets", "[{\"name\":\"\",\"port\":4200},{\"name\":\"\",\"port\":4201}]");
    set_option("language", "pl");
    loaded = settings_load(path_);
    EXPECT_EQ(loaded.presets[0].name, "Profil");
    // Only the first preset is named; the second stays empty.
    EXPECT_EQ(loaded.presets[1].name, "");
}

// A save that holds NaN and infinity still completes; on load only the non-finite fields fall back
// to 10, while the same element's opacity and the preset's name are kept.
TEST_F(SettingsStore, NonFiniteValuesNeverSpoilTheStore) {
    AppSettings settings;
    settings.presets[0].elements["chat"].y = std::numeric_limits<float>::quiet_NaN();
    preset_add_copy(settings.presets, 0, "Second");
    settings.presets[1].elements["chat"].x = std::numeric_limits<float>::infinity();
    settings.presets[1].elements["chat"].opacity = 0.5f;
    settings_save(settings, path_);

    AppSettings loaded = settings_load(path_);
    ASSERT_EQ(loaded.presets.size(), 2u);
    EXPECT_EQ(loaded.presets[1].name, "Second");
    EXPECT_EQ(loaded.presets[1].elements.at("chat").x, 10.0f);
    EXPECT_EQ(loaded.presets[1].elements.at("chat").opacity, 0.5f);
    EXPECT_EQ(loaded.presets[0].elements.at("chat").y, 10.0f);
}

TEST_F(SettingsStore, FailuresAreReportedOnStandardError) {
    // A path inside a folder that does not exist: the save fails and must report exactly one line.
    std::string missing = (folder_ / "no such folder" / "tarvo.db").string();
    testing::internal::CaptureStderr();
    settings_save(AppSettings{}, missing);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr("settings: "));
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);

    testing::internal::CaptureStderr();
    // Unlike a fresh file, a failed load returns plain AppSettings{} and does not create the
    // missing folder.
    AppSettings loaded = settings_load(missing);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(loaded, AppSettings{});  // the first preset stays unnamed
    EXPECT_FALSE(fs::exists(folder_ / "no such folder"));

    // Statements that fail inside a save: the others are stored, and the save
    // reports one line.
    settings_save(AppSettings{}, path_);
    // These triggers abort two inserts inside one save: the chat_channel option and the chat
    // element row.
    exec("CREATE TRIGGER refuse_channel BEFORE INSERT ON app_options WHEN NEW.key = 'chat_channel' "
         "BEGIN SELECT RAISE(ABORT, 'refused channel'); END");
    exec("CREATE TRIGGER refuse_chat BEFORE INSERT ON settings WHEN NEW.id = 'chat' "
         "BEGIN SELECT RAISE(ABORT, 'refused chat'); END");
    AppSettings changed;
    changed.day_start_hour = 9;
    changed.chat_channel = "lost";
    changed.presets[0].elements["chat"].x = 1;
    changed.presets[0].elements["clock"].x = 2;
    testing::internal::CaptureStderr();
    settings_save(changed, path_);
    log = testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr("settings: save incomplete: "));
    // Two statements failed; the line names the first and counts the rest, so "1 more".
    EXPECT_THAT(log, HasSubstr("(and 1 more failures)"));
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    // Judged as a failure that may pass: the next save tries them again.
    std::optional<StoreFailure> failed = settings_write(changed, path_, kBusyTimeout);
    ASSERT_TRUE(failed);
    EXPECT_THAT(failed->reason, HasSubstr("save incomplete: "));
    EXPECT_TRUE(failed->may_pass);
    // The rest of the save landed: the hour became 9 and clock x became 2, while the channel
    // stayed empty and chat x kept its default of 10.
    loaded = settings_load(path_);
    EXPECT_EQ(loaded.day_start_hour, 9u);
    EXPECT_EQ(loaded.chat_channel, "");
    EXPECT_EQ(loaded.presets[0].elements.at("chat").x, 10.0f);
    EXPECT_EQ(loaded.presets[0].elements.at("clock").x, 2.0f);
}

// Every save opens its own connection, which skips the checkpoint on close:
// the store itself must keep the log from growing with the saves.
TEST_F(SettingsStore, ThousandSavesKeepTheLogSmall) {
    // After 1000 saves the log must stay below 4 MiB (4 << 20 bytes), and the last save must be
    // the one read: x = 999 and hour 999 % 24 = 15.
    AppSettings settings;
    for (int i = 0; i < 1000; ++i) {
        settings.presets[0].elements["chat"].x = static_cast<float>(i);
        settings.day_start_hour = static_cast<std::uint32_t>(i % 24);
        settings_save(settings, path_);
    }
    std::error_code error;
    // The error_code overload turns a missing log file into a failed check instead of an
    // exception; the check expects the log to exist.
    const std::uintmax_t log_bytes = fs::file_size(path_ + "-wal", error);
    EXPECT_FALSE(error) << error.message();
    EXPECT_LT(log_bytes, std::uintmax_t{4} << 20);
    AppSettings loaded = settings_load(path_);
    EXPECT_EQ(loaded.presets[0].elements.at("chat").x, 999.0f);
    EXPECT_EQ(loaded.day_start_hour, 999u % 24);
}

// An edit that changes nothing saves nothing; one that does is saved after
// the record is unlocked: while another connection holds the store's write
// lock the save waits for it and the record can be locked meanwhile.
TEST_F(SettingsStore, AnEditIsSavedAfterTheRecordIsUnlocked) {
    Guarded<AppSettings> shared;
    SettingsKeeper keeper;
    keeper.db_path = path_;
    // An edit callback that returns false must neither report a save nor create the file.
    EXPECT_FALSE(edit_settings_and_save(shared, keeper, [](AppSettings&) { return false; }));
    EXPECT_FALSE(fs::exists(path_));

    settings_save(AppSettings{}, path_);
    auto writer = test::store_connection(path_);
    ASSERT_TRUE(writer);
    // BEGIN IMMEDIATE takes the store's write lock and holds it until the COMMIT below, so the
    // thread's save has to wait.
    writer->exec("BEGIN IMMEDIATE");
    std::atomic<bool> saved{false};
    std::thread window([&] {
        edit_settings_and_save(shared, keeper, [](AppSettings& settings) {
            settings.day_start_hour = 9;
            return true;
        });
        saved = true;
    });
    while (shared.lock()->day_start_hour != 9) std::this_thread::yield();
    EXPECT_FALSE(saved) << "the save did not wait for the store";
    // Releasing the lock lets the waiting save commit, and join waits for it before the value is
    // read back.
    writer->exec("COMMIT");
    window.join();
    EXPECT_EQ(settings_load(path_).day_start_hour, 9u);
}

// A save commits to the write-ahead log without waiting for the disk: a
// process killed right after it leaves the save behind, and the next reader
// sees it.
TEST_F(SettingsStore, ASaveSurvivesAKilledProcess) {
    settings_save(AppSettings{}, path_);
    // The child saves and then kills itself with SIGKILL, so no destructor or exit path runs after
    // the commit.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AppSettings changed;
        changed.day_start_hour = 7;
        changed.presets[0].elements["chat"].x = 321;
        settings_save(changed, path_);
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The parent checks that the child really died by a signal, then reads the save it left.
    ASSERT_TRUE(WIFSIGNALED(status));
    AppSettings loaded = settings_load(path_);
    EXPECT_EQ(loaded.day_start_hour, 7u);
    EXPECT_EQ(loaded.presets[0].elements.at("chat").x, 321.0f);
    auto db = test::store_connection(path_);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->execAndGet("PRAGMA journal_mode").getString(), "wal");
}

}  // namespace
}  // namespace tarvo
