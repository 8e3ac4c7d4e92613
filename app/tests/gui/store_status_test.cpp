// Frames of a window whose store meets faults of the machine: the line that
// says the settings could not be read or a change is not saved yet, under the
// picker and in the main panel, and the frames that retry on the window's
// clock until the store reads or takes the save; a store that refuses for
// good is tried again only after the long pause.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/store_status_ui.h"
#include "gui/translations/translations.h"
#include "settings/database.h"
#include "settings/settings_store.h"
#include "support/faulty_disk.h"
#include "support/gui_input.h"
#include "support/headless_gui.h"
#include "support/manual_wait_clock.h"
#include "support/store_dump.h"
#include "support/store_hold.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using test::HeadlessGui;

class StoreStatus : public ::testing::Test {
protected:
    StoreStatus() { write_store(); }

    void write_store() {
        AppSettings stored;
        stored.language = Lang::pl;
        stored.presets[0].name = "Default";
        preset_add_copy(stored.presets, 0, "Tournament");
        settings_save(stored, db);
        settings_save(settings_load(db), db);  // the presets' text as the window writes it back
        profile_save(db, "Grubby#1278");
    }

    void start(std::chrono::milliseconds busy_timeout = kBusyTimeout) {
        testing::internal::CaptureStderr();
        app = test::make_gui_app(db, clock, busy_timeout);
        testing::internal::GetCapturedStderr();
    }
    std::optional<ItemNote> status_line() const {
        for (const ItemNote& note : gui.notes()) {
            if (note.color == kStoreWarningColor) return note;
        }
        return std::nullopt;
    }
    std::vector<std::string> preset_entries() {
        EXPECT_TRUE(gui.click(app, gui.texts("combo").at(0), "combo"));
        std::vector<std::string> entries = gui.texts("selectable");
        gui.click(app, gui.texts("combo").at(0), "combo");  // closed again
        return entries;
    }

    test::TempDir home;
    std::string db = home.file("tarvo.db");
    test::FaultyDisk disk{home.path()};
    test::ManualWaitClock clock;
    GuiApp app;
    HeadlessGui gui;
};

// The window starts while the store cannot be read: the picker shows with the
// line, nothing the user does there reaches the store, and within one retry
// after the fault has passed the main panel shows the stored language, both
// presets and the tag.
TEST_F(StoreStatus, APickerOverAStoreThatCannotBeReadGivesWayToTheStoredSettings) {
    disk.set_failing_reads(true);
    start();
    gui.frame(app);
    ASSERT_TRUE(app.first_run);
    std::optional<ItemNote> line = status_line();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text, "Settings could not be read (disk I/O error); changes are not kept yet.");

    disk.set_failing_reads(false);
    const std::set<std::string> before = test::stored_values(db);
    ASSERT_TRUE(gui.click(app, "English  —  Choose your language", "button"));
    EXPECT_FALSE(app.first_run);
    EXPECT_EQ(test::stored_values(db), before);
    EXPECT_TRUE(status_line());

    clock.advance(3s);
    gui.frame(app);
    gui.frame(app);
    EXPECT_FALSE(status_line());
    EXPECT_FALSE(app.first_run);
    EXPECT_EQ(app.tag_text, "Grubby#1278");
    EXPECT_TRUE(gui.find("Polski", "combo"));
    EXPECT_EQ(preset_entries(), (std::vector<std::string>{"Default  :4140", "Tournament  :4141"}));
    EXPECT_EQ(test::stored_values(db), before);

    // One edit now changes its own key alone.
    ASSERT_TRUE(gui.click(app, tr(Lang::pl, "app.observer_mode"), "checkbox"));
    EXPECT_EQ(test::changed_values(before, test::stored_values(db)),
              std::set<std::string>{"app_options observer_mode value = 1"});
}

// The window starts over a file that is not a database: the picker's line
// promises no retry, and the store is read again only after the long pause,
// which finds it mended and shows what it holds.
TEST_F(StoreStatus, AFileThatIsNotADatabaseIsReadAgainOnlyAfterTheLongPause) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db + suffix);
    std::ofstream(db, std::ios::binary) << std::string(8192, 'x');
    start();
    gui.frame(app);
    ASSERT_TRUE(app.first_run);
    std::optional<ItemNote> line = status_line();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text, "Settings could not be read (file is not a database); changes are not saved.");

    std::filesystem::remove(db);
    write_store();
    for (auto waited = kStoreRetryPeriod; waited < kRefusedStorePause; waited += kStoreRetryPeriod) {
        clock.advance(kStoreRetryPeriod);
        gui.frame(app);
    }
    EXPECT_TRUE(app.first_run) << "read again before the pause";
    EXPECT_TRUE(status_line());

    clock.advance(kStoreRetryPeriod);
    gui.frame(app);
    gui.frame(app);
    EXPECT_FALSE(status_line());
    EXPECT_FALSE(app.first_run);
    EXPECT_EQ(app.tag_text, "Grubby#1278");
}

// A change that a full disk refuses keeps its line in the main panel until a
// retry lands it, with no further edit.
TEST_F(StoreStatus, AChangeNotSavedYetKeepsItsLineUntilARetryLandsIt) {
    start();
    gui.frame(app);
    ASSERT_FALSE(app.first_run);
    EXPECT_FALSE(status_line());

    disk.set_full(true);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(gui.click(app, tr(Lang::pl, "app.observer_mode"), "checkbox"));
    std::optional<ItemNote> line = status_line();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text, "Changes are not saved yet (the disk is full); trying again every few seconds.");
    gui.frames_for(app, 1.0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "settings: changes not saved: the disk is full (kept, and tried again every few seconds)\n");

    disk.set_full(false);
    gui.frame(app);
    EXPECT_TRUE(status_line()) << "the retry is not due yet";
    clock.advance(3s);
    gui.frame(app);
    gui.frame(app);
    EXPECT_FALSE(status_line());
    EXPECT_TRUE(settings_load(db).observer_mode);
}

// Another program holds the store while the user edits: each save and each
// retry gives up after a moment, so that no frame waits on the store; the
// line says why, and the edit lands once the hold ends.
TEST_F(StoreStatus, AStoreHeldElsewhereNeverHoldsAFrameLong) {
    const struct Case {
        const char* what;
        test::StoreHold::Kind kind;
    } cases[] = {{"a write transaction", test::StoreHold::Kind::blocks_writes},
                 {"exclusive locking mode", test::StoreHold::Kind::blocks_reads}};
    start();
    gui.frame(app);
    bool observer = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto hold = std::make_unique<test::StoreHold>(db, c.kind);
        testing::internal::CaptureStderr();
        std::chrono::steady_clock::duration longest{};
        auto timed_frame = [&] {
            const auto started = std::chrono::steady_clock::now();
            gui.frame(app);
            longest = std::max(longest, std::chrono::steady_clock::now() - started);
        };
        std::optional<ItemNote> box = gui.find(tr(Lang::pl, "app.observer_mode"), "checkbox");
        ASSERT_TRUE(box);
        ImGui::GetIO().MousePos = ImVec2((box->min.x + box->max.x) / 2, (box->min.y + box->max.y) / 2);
        ImGui::GetIO().MouseDown[0] = true;
        timed_frame();
        ImGui::GetIO().MouseDown[0] = false;
        timed_frame();  // the click: its save meets the hold
        observer = !observer;
        for (int retry = 0; retry < 3; ++retry) {
            clock.advance(3s);
            timed_frame();
        }
        std::optional<ItemNote> line = status_line();
        ASSERT_TRUE(line);
        EXPECT_EQ(line->text, "Changes are not saved yet (database is locked); trying again every few seconds.");
        EXPECT_LT(longest, 300ms);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "settings: changes not saved: database is locked (kept, and tried again every few seconds)\n");

        hold.reset();
        clock.advance(3s);
        gui.frame(app);
        gui.frame(app);
        EXPECT_FALSE(status_line());
        EXPECT_EQ(settings_load(db).observer_mode, observer);
    }
}

// The store is held at the start and holds no language yet: the user picks
// one, adds a preset, which is selected, and opens an element's editor. When
// the store reads at last, its record (one preset, no language) replaces the
// shared one: the picker returns, the selection comes back to the first
// preset and the editor closes, frame after frame without a failure.
TEST_F(StoreStatus, ALateReadThatBringsThePickerBackClosesAnEditorWhosePresetIsGone) {
    std::filesystem::remove(db);
    profile_save(db, "Grubby#1278");
    auto hold = std::make_unique<test::StoreHold>(db, test::StoreHold::Kind::blocks_reads);
    start(kShortBusyTimeout);
    gui.frame(app);
    ASSERT_TRUE(app.first_run);
    ASSERT_TRUE(gui.click(app, "English  —  Choose your language", "button"));
    ASSERT_FALSE(app.first_run);
    test::press_release(gui, app, *gui.find("+ copy", "button"));
    ASSERT_EQ(app.selected_preset, 1u);
    app.editor_element = "chat";
    gui.frame(app);
    ASSERT_EQ(gui.texts("window"), std::vector<std::string>{"Edit — Chat"});

    hold.reset();
    clock.advance(3s);
    gui.frame(app);
    gui.frames_for(app, 0.5);
    EXPECT_TRUE(app.first_run);
    EXPECT_EQ(app.tag_text, "Grubby#1278");
    EXPECT_EQ(app.selected_preset, 0u);
    EXPECT_FALSE(app.editor_element);
    EXPECT_EQ(app.app_settings->lock()->presets.size(), 1u);
    EXPECT_FALSE(status_line());

    // The same record read in the main panel keeps the first preset's editor open.
    ASSERT_TRUE(gui.click(app, "English  —  Choose your language", "button"));
    app.editor_element = "chat";
    gui.frames_for(app, 0.2);
    EXPECT_EQ(app.editor_element, "chat");
}

}  // namespace
}  // namespace tarvo
