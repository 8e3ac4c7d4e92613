// Frames of the presets row and the overlay URL row over a temporary store:
// the combo box and its entries, renaming, "+ copy", the delete menu, what
// each of them stores, the address they show in their own frame and the
// editor they close; names as the user typed them; the history button.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "games/history_schema.h"
#include "settings/database.h"
#include "settings/settings_store.h"
#include "support/file_time.h"
#include "support/gui_input.h"
#include "support/headless_gui.h"
#include "support/temp_dir.h"
#include "support/store_connections.h"

namespace tarvo {
namespace {

using test::HeadlessGui;

// Each test gets its own temporary directory and store path. The GUI app is only built in seed,
// after the store has been written.
class PresetsRow : public ::testing::Test {
protected:
    PresetsRow() { test::map_test_keys(); }

    // A store with these presets (names and ports; the elements of a default preset).
    void seed(const std::vector<std::pair<std::string, std::uint16_t>>& presets) {
        // A default AppSettings may already hold presets, so they are cleared to store exactly the
        // listed ones, in order.
        AppSettings settings;
        settings.presets.clear();
        for (const auto& [name, port] : presets) {
            Preset preset = default_preset();
            preset.name = name;
            preset.port = port;
            settings.presets.push_back(std::move(preset));
        }
        // The settings are saved before the app is made so that the app starts from them. The
        // first frame lays out the widgets that later finds and clicks rely on.
        settings_save(settings, db);
        app = test::make_gui_app(db);
        gui.frame(app);
    }

    // stored() rereads the database file, while names() reads the app's shared settings in memory.
    // Comparing the two shows whether an edit reached the store.
    std::vector<Preset> stored() const { return settings_load(db).presets; }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Preset& preset : app.app_settings->lock()->presets) out.push_back(preset.name);
        return out;
    }
    test::FileTime store_time() const { return test::store_modified_time(db); }
    bool shows(const std::vector<ItemNote>& notes, std::string_view text) const {
        return std::any_of(notes.begin(), notes.end(), [&](const ItemNote& n) { return n.text == text; });
    }

    // Opens the combo box and clicks its entry `entry` (0-based among the entries).
    std::vector<ItemNote> choose(std::size_t entry) {
        // The combo is opened by clicking its face under its current text. Its entries are the
        // selectables of the popup that opens.
        EXPECT_TRUE(gui.click(app, gui.texts("combo").at(0), "combo"));
        std::vector<ItemNote> entries = test::notes_of_kind(gui, "selectable");
        EXPECT_LT(entry, entries.size());
        // Returning the release frame's notes lets a test check what the change shows in that same
        // frame.
        return test::press_release(gui, app, entries.at(entry));
    }
    std::vector<ItemNote> click_copy() { return test::press_release(gui, app, *gui.find("+ copy", "button")); }
    void delete_selected() {
        // Deleting takes two clicks: the menu button, then the confirming entry.
        ASSERT_TRUE(gui.click(app, "delete…", "button"));
        ASSERT_TRUE(gui.click(app, "Delete this preset for good", "button"));
    }

    // home must be declared before db, because db's initializer asks home for the file path.
    test::TempDir home;
    std::string db = home.file("tarvo.db");
    GuiApp app;
    HeadlessGui gui;
};

// With a single preset the test expects no delete button, and each combo entry to read as the
// name, two spaces, a colon and the port.
TEST_F(PresetsRow, OnePresetHasNoDeleteAndOneEntry) {
    seed({{"Preset", 4140}});
    EXPECT_FALSE(gui.find("delete…"));
    EXPECT_EQ(gui.texts("combo").at(0), "Preset");
    ASSERT_TRUE(gui.click(app, "Preset", "combo"));
    EXPECT_EQ(gui.texts("selectable"), std::vector<std::string>{"Preset  :4140"});
    EXPECT_EQ(gui.find("http://127.0.0.1:4140/overlay")->color, kAccentColor);
    EXPECT_TRUE(gui.find("Overlay URL:"));
    EXPECT_TRUE(gui.find("(point an OBS Browser Source here)"));
}

// Worked numbers: with presets on 4140 and 4141, the copy is expected as the third preset, named
// "Preset 3", on 4142 and selected. The frame returned by the click must already show the new
// address.
TEST_F(PresetsRow, CopyIsSelectedOnTheNextPortInItsOwnFrameAndStored) {
    seed({{"Preset", 4140}, {"Preset 2", 4141}});
    // The change is made only in memory and never saved. Finding x = 321 in the stored copy shows
    // the copy is taken from the shared in-memory preset 0, not reloaded from the store.
    app.app_settings->lock()->presets[0].elements["chat"].x = 321;
    std::vector<ItemNote> frame = click_copy();
    EXPECT_TRUE(shows(frame, "http://127.0.0.1:4142/overlay"));
    EXPECT_FALSE(shows(frame, "http://127.0.0.1:4140/overlay"));
    EXPECT_TRUE(shows(frame, "delete…"));  // a copy can be deleted in the frame that made it
    EXPECT_EQ(app.selected_preset, 2u);

    std::vector<Preset> presets = stored();
    ASSERT_EQ(presets.size(), 3u);
    EXPECT_EQ(presets[2].name, "Preset 3");
    EXPECT_EQ(presets[2].port, 4142);
    EXPECT_EQ(presets[2].elements, app.app_settings->lock()->presets[0].elements);
    EXPECT_EQ(presets[2].elements.at("chat").x, 321);

    // The combo face is only checked a frame later, after the copy became the selection.
    gui.frame(app);
    EXPECT_EQ(gui.texts("combo").at(0), "Preset 3");
}

TEST_F(PresetsRow, NamesAreNotMadeUniqueAndDeletingSelectsTheFirst) {
    seed({{"Preset", 4140}, {"Preset 2", 4141}, {"Preset 3", 4142}});
    // The middle preset is selected before deleting, so the test shows the selection falls back to
    // index 0, not to a neighbour.
    choose(1);
    EXPECT_EQ(app.selected_preset, 1u);
    delete_selected();
    EXPECT_EQ(app.selected_preset, 0u);
    // Now that the first preset is selected, the test expects no delete button.
    EXPECT_FALSE(gui.find("delete…"));
    EXPECT_EQ(names(), (std::vector<std::string>{"Preset", "Preset 3"}));

    // Presets 4140 and 4142 remain here. The copy is expected on 4143 rather than the free 4141,
    // and named "Preset 3" even though that name is already taken.
    click_copy();
    EXPECT_EQ(names(), (std::vector<std::string>{"Preset", "Preset 3", "Preset 3"}));
    std::vector<Preset> presets = stored();
    ASSERT_EQ(presets.size(), 3u);
    EXPECT_EQ(presets[2].name, "Preset 3");
    EXPECT_EQ(presets[2].port, 4143);
}

TEST_F(PresetsRow, DeletingTheThirdOfThreeLeavesTwoAndSelectsTheFirst) {
    seed({{"Preset", 4140}, {"Preset 2", 4141}, {"Preset 3", 4142}});
    choose(2);
    delete_selected();
    EXPECT_EQ(app.selected_preset, 0u);
    EXPECT_EQ(stored().size(), 2u);
    EXPECT_TRUE(gui.find("http://127.0.0.1:4140/overlay"));
    EXPECT_FALSE(gui.find("Delete this preset for good"));
}

TEST_F(PresetsRow, AClearedNameIsStoredEmpty) {
    seed({{"Preset", 4140}, {"Second", 4141}});
    choose(1);
    // The first "field" note is the name box of the selected preset.
    ItemNote field = test::notes_of_kind(gui, "field").at(0);
    EXPECT_EQ(field.value, "Second");
    gui.click_item(app, field);
    // The select-all press is followed by Backspace, which empties the whole name rather than one
    // character.
    test::press_key(gui, app, ImGuiKey_A, true);
    test::press_key(gui, app, ImGuiKey_Backspace);
    // An empty name is expected to be kept as typed, both in memory and in the store, and shown as
    // an empty combo face.
    EXPECT_EQ(names(), (std::vector<std::string>{"Preset", ""}));
    EXPECT_EQ(stored()[1].name, "");
    EXPECT_EQ(gui.texts("combo").at(0), "");

    // The typed characters only reach the store after a frame has processed them.
    ImGui::GetIO().AddInputCharactersUTF8("Ab");
    gui.frame(app);
    EXPECT_EQ(stored()[1].name, "Ab");
}

TEST_F(PresetsRow, ChoosingAnotherPresetChangesTheAddressAndWritesNothing) {
    seed({{"Preset", 4140}, {"Preset 2", 4141}});
    // The store file's modification time serves as the proof that no write happened during the
    // choices below.
    test::FileTime before = store_time();
    std::vector<ItemNote> frame = choose(1);
    EXPECT_TRUE(shows(frame, "http://127.0.0.1:4141/overlay"));
    EXPECT_EQ(app.selected_preset, 1u);
    // Clicking the entry already selected changes nothing either.
    choose(1);
    EXPECT_EQ(app.selected_preset, 1u);
    EXPECT_EQ(store_time(), before);

    // The same check sees a rename.
    gui.click_item(app, test::notes_of_kind(gui, "field").at(0));
    ImGui::GetIO().AddInputCharactersUTF8("x");
    gui.frame(app);
    EXPECT_NE(store_time(), before);
    EXPECT_EQ(stored()[1].name, "Preset 2x");
}

TEST_F(PresetsRow, ChoosingCreatingOrDeletingClosesTheEditor) {
    seed({{"Preset", 4140}, {"Preset 2", 4141}});
    app.editor_element = "chat";
    gui.frame(app);
    EXPECT_EQ(app.editor_element, "chat");  // a frame without a change keeps it

    choose(1);
    EXPECT_FALSE(app.editor_element);

    app.editor_element = "chat";
    gui.frame(app);  // the editor window takes the focus in the frame it appears
    click_copy();
    EXPECT_FALSE(app.editor_element);

    app.editor_element = "chat";
    gui.frame(app);
    delete_selected();
    EXPECT_FALSE(app.editor_element);
}

TEST_F(PresetsRow, NamesAreShownAsTypedAndEqualNamesStayApart) {
    // The names hold printf conversions and Dear ImGui's "##" label separator. Both presets share
    // one name, so only the index can tell their entries apart.
    seed({{"%s%n##x", 4140}, {"%s%n##x", 4141}});
    EXPECT_EQ(gui.texts("combo").at(0), "%s%n##x");
    EXPECT_EQ(test::notes_of_kind(gui, "field").at(0).value, "%s%n##x");
    ASSERT_TRUE(gui.click(app, "%s%n##x", "combo"));
    EXPECT_EQ(gui.texts("selectable"), (std::vector<std::string>{"%s%n##x  :4140", "%s%n##x  :4141"}));
    // The second entry is picked by index, and its port, 4141, shows which preset was selected.
    test::press_release(gui, app, test::notes_of_kind(gui, "selectable").at(1));
    EXPECT_EQ(app.selected_preset, 1u);
    EXPECT_TRUE(gui.find("http://127.0.0.1:4141/overlay"));
}

TEST_F(PresetsRow, MatchHistoryOpensWithItsRowsLoaded) {
    seed({{"Preset", 4140}});
    {
        std::unique_ptr<SQLite::Database> store = test::history_connection(db);
        ASSERT_TRUE(store);
        store->exec("INSERT INTO games (started_at, ended_at, my_tag, my_race, opponent, opponent_race, mode) "
                    "VALUES (1700000000, 1700000600, 'Me#1', 1, 'Foe#2', 2, '1v1')");
    }
    EXPECT_FALSE(app.history_open);
    ASSERT_TRUE(gui.click(app, "Match history", "button"));
    EXPECT_TRUE(app.history_open);
    ASSERT_EQ(app.history.rows.size(), 1u);
    EXPECT_EQ(app.history.rows[0].opponent, "Foe#2");
}

}  // namespace
}  // namespace tarvo
