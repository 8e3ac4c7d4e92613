// Frames of the overlay elements list over a temporary store: the fixed order,
// titles, the "on" box locking its block in the frame it changes, the timing
// row, the bounds of sliders and drags against dragged and typed values,
// typed values that are not finite, "edit…", and frames that write nothing.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "gui/elements_ui.h"
#include "gui/float_guard.h"
#include "settings/database.h"
#include "settings/settings_store.h"
#include "support/file_time.h"
#include "support/gui_input.h"
#include "support/headless_gui.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

using test::HeadlessGui;

class ElementsList : public ::testing::Test {
protected:
    // The key mapping is set up before seed draws the first frame, so every test starts with the
    // default list already drawn.
    ElementsList() {
        test::map_test_keys();
        // A no-op edit leaves the preset's elements at their defaults. Tests that call seed again
        // replace both the store and the app built from it.
        seed([](ElementMap&) {});
    }

    // A store whose one preset has the default elements as `edit` leaves them.
    template <class Edit>
    void seed(Edit edit) {
        // Only the first preset is edited. The settings are saved before make_gui_app reads the
        // store, so the app starts from exactly what was written, and the frame gives item() notes
        // to search.
        AppSettings settings;
        edit(settings.presets[0].elements);
        settings_save(settings, db);
        app = test::make_gui_app(db);
        gui.frame(app);
    }

    // Reads the app's in-memory settings under their lock, so it shows what the last frame changed
    // whether or not it was written out.
    ElementSettings shown(const std::string& id) { return app.app_settings->lock()->presets[0].elements.at(id); }
    // Loads the store from disk on every call, so it reflects only what was actually saved.
    ElementSettings stored(const std::string& id) const { return settings_load(db).presets[0].elements.at(id); }
    // The store's modification time: an unchanged value shows that the frames between two reads
    // wrote nothing.
    test::FileTime store_time() const { return test::store_modified_time(db); }

    // The notes of one element's block: after its strong title, up to the next one.
    static std::vector<ItemNote> block(const std::vector<ItemNote>& notes, std::string_view title) {
        std::vector<ItemNote> out;
        bool inside = false;
        // Each strong note either opens the block with that title or closes the current one, and
        // strong notes are never copied. For notes [strong A, checkbox, strong B, slider],
        // block(notes, "A") gives [checkbox]. A title that appears twice gives both blocks joined.
        for (const ItemNote& note : notes) {
            if (note.kind == "strong") inside = note.text == title;
            else if (inside) out.push_back(note);
        }
        return out;
    }
    // The `n`-th item of a kind (and text, unless empty) in the block of the last frame.
    ItemNote item(std::string_view title, std::string_view kind, std::string_view text = {}, std::size_t n = 0) {
        std::vector<ItemNote> found;
        for (const ItemNote& note : block(gui.notes(), title)) {
            // An empty text matches any text, which is how the unlabelled drags are picked by
            // index alone.
            if (note.kind == kind && (text.empty() || note.text == text)) found.push_back(note);
        }
        // On a missing item the failure is recorded and an empty ItemNote is returned, so the test
        // goes on instead of indexing past the end.
        EXPECT_LT(n, found.size()) << title << " " << kind << " " << text;
        return n < found.size() ? found[n] : ItemNote{};
    }
    // Shift binds tighter than &, so this takes the alpha byte of the packed colour:
    // IM_COL32(255,255,255,128) gives 128, which counts as dimmed.
    static bool dimmed(const ItemNote& note) { return (note.color >> IM_COL32_A_SHIFT & 0xFF) < 255; }

    // home must be declared before db, because db's initializer calls home.file and members are
    // initialized in declaration order.
    test::TempDir home;
    std::string db = home.file("tarvo.db");
    GuiApp app;
    HeadlessGui gui;
};

TEST(ElementTitle, UpperCaseAtTheStartAndAfterEachUnderscore) {
    struct Case {
        const char* id;
        const char* title;
    } cases[] = {
        {"match_panel", "Match_Panel"}, {"h2h", "H2h"},         {"result_fx", "Result_Fx"},
        {"win_probability", "Win_Probability"}, {"mmr_curve", "Mmr_Curve"}, {"", ""},
        {"_a__b_", "_A__B_"},           {"9lives_x", "9lives_X"}, {"é_ü", "é_ü"},
        {"Already_Up", "Already_Up"},
    };
    // The cases show that only ASCII lowercase letters at the start or after an underscore are
    // raised. Digits, non-ASCII letters, letters already uppercase and the empty id come through
    // unchanged.
    for (const Case& c : cases) EXPECT_EQ(element_title(c.id), c.title) << c.id;
}

TEST(FloatGuard, TakesOnlyFiniteValuesClampedAndCountsOnlyChanges) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float old_value, edited, min, max;
        bool taken;
        float result;
    } cases[] = {
        {1.0f, 2.5f, -inf, inf, true, 2.5f},      {1.0f, nan, -inf, inf, false, 1.0f},
        {1.0f, inf, -inf, inf, false, 1.0f},      {1.0f, -inf, -inf, inf, false, 1.0f},
        {1.0f, nan, 0.5f, 3.0f, false, 1.0f},     {1.0f, inf, 0.5f, 3.0f, false, 1.0f},
        {1.0f, 7.0f, 0.5f, 3.0f, true, 3.0f},     {1.0f, 0.1f, 0.5f, 3.0f, true, 0.5f},
        {3.0f, 7.0f, 0.5f, 3.0f, false, 3.0f},    {1.0f, 1.0f, -inf, inf, false, 1.0f},
        {nan, 4.0f, -inf, inf, true, 4.0f},       {0.0f, -1e30f, -inf, inf, true, -1e30f},
    };
    for (const Case& c : cases) {
        // take_finite writes through its first argument, so each case starts from a fresh copy of
        // the old value. The result is true only for a change: 3.0 edited to 7.0 clamps back to
        // 3.0 and returns false, while a NaN old value is replaced.
        float value = c.old_value;
        EXPECT_EQ(take_finite(value, c.edited, c.min, c.max), c.taken) << c.old_value << " <- " << c.edited;
        EXPECT_EQ(value, c.result) << c.old_value << " <- " << c.edited;
    }
}

TEST_F(ElementsList, AMapLackingIdsListsTheRestInTheTablesOrder) {
    // The store fills the first preset's missing ids at load: edit the map held in memory.
    ElementMap kept;
    // "my_own" is not in the table and is left out. The rest are listed in the table's order, not
    // in the map's or insertion order.
    for (const char* id : {"website", "my_own", "h2h", "match_panel"}) kept[id] = ElementSettings{};
    app.app_settings->lock()->presets[0].elements = kept;
    gui.frame(app);
    EXPECT_EQ(gui.texts("strong"), (std::vector<std::string>{"Match_Panel", "H2h", "Website"}));
    EXPECT_EQ(gui.find_all("on", "checkbox").size(), 3u);
}

TEST_F(ElementsList, ClearingOnLocksTheBlockInThatFrameAndTickingUnlocksIt) {
    // press_release returns the notes of the release frame, so the dimming is checked in the same
    // frame that cleared the box.
    std::vector<ItemNote> frame = test::press_release(gui, app, item("Match_Panel", "checkbox", "on"));
    EXPECT_FALSE(shown("match_panel").visible);
    EXPECT_FALSE(stored("match_panel").visible);
    for (const ItemNote& note : block(frame, "Match_Panel")) {
        // The "on" checkbox and the buttons keep full alpha: the box must stay clickable to tick
        // the element on again.
        if (note.kind != "checkbox" && note.kind != "button") {
            EXPECT_TRUE(dimmed(note)) << note.text;
        }
    }
    // Locking touches only the cleared element's block; the next block is drawn as usual.
    EXPECT_FALSE(dimmed(block(frame, "Hero_Panel").at(0)));
    // Locked: its radio takes no click.
    gui.click_item(app, item("Match_Panel", "radio", "show periodically"));
    EXPECT_EQ(shown("match_panel").mode, ElementMode::Always);

    frame = test::press_release(gui, app, item("Match_Panel", "checkbox", "on"));
    EXPECT_TRUE(stored("match_panel").visible);
    for (const ItemNote& note : block(frame, "Match_Panel")) EXPECT_FALSE(dimmed(note)) << note.text;
    gui.click_item(app, item("Match_Panel", "radio", "show periodically"));
    EXPECT_EQ(stored("match_panel").mode, ElementMode::Cyclic);
}

TEST_F(ElementsList, ShowPeriodicallyShowsTheTimingRowInThatFrame) {
    // The scale slider is there before the change, so the timing row is the only thing the radio
    // adds.
    EXPECT_TRUE(item("Match_Panel", "slider", "scale").text == "scale");
    std::vector<ItemNote> frame = test::press_release(gui, app, item("Match_Panel", "radio", "show periodically"));
    std::vector<std::string> sliders;
    for (const ItemNote& note : block(frame, "Match_Panel")) {
        if (note.kind == "slider") sliders.push_back(note.text + " " + note.value);
    }
    // The timing sliders appear with their defaults of 5000 and 10000 in the same frame as the
    // click, after scale.
    EXPECT_EQ(sliders, (std::vector<std::string>{"scale 1", "visible for (ms) 5000", "hidden for (ms) 10000"}));
    EXPECT_EQ(stored("match_panel").mode, ElementMode::Cyclic);

    frame = test::press_release(gui, app, item("Match_Panel", "radio", "always"));
    // Back on "always", the block holds seven notes again.
    EXPECT_EQ(block(frame, "Match_Panel").size(), 7u);  // on, edit…, two radios, two drags, scale
    EXPECT_EQ(stored("match_panel").mode, ElementMode::Always);
}

TEST_F(ElementsList, SlidersStayWithinTheirBoundsDraggedOrTyped) {
    // Cyclic mode from the first frame, so the timing sliders exist for every case.
    seed([](ElementMap& elements) { elements["match_panel"].mode = ElementMode::Cyclic; });
    struct Case {
        const char* slider;
        const char* typed;  // nullptr: dragged
        float dx;
        double expected;
    } cases[] = {
        {"visible for (ms)", nullptr, 2000, 30000}, {"visible for (ms)", "99999", 0, 30000},
        {"visible for (ms)", "100", 0, 500},        {"visible for (ms)", nullptr, -2000, 500},
        {"hidden for (ms)", nullptr, 2000, 60000},  {"hidden for (ms)", "70000", 0, 60000},
        {"hidden for (ms)", "45000", 0, 45000},     {"scale", nullptr, 2000, 3.0},
        {"scale", nullptr, -2000, 0.5},             {"scale", "7", 0, 3.0},
        {"scale", "0.1", 0, 0.5},                   {"scale", "2.25", 0, 2.25},
    };
    // The cases run in order on one element, so each starts from the previous result: for example,
    // 70000 is clamped to 60000 and then 45000 is typed over it.
    for (const Case& c : cases) {
        ItemNote slider = item("Match_Panel", "slider", c.slider);
        if (c.typed) test::type_into(gui, app, slider, c.typed);
        else test::drag_by(gui, app, slider, c.dx);
        ElementSettings element = stored("match_panel");
        // The stored field is chosen by the slider's label. The expected values, such as 2.25 and
        // 0.5, are exact in float, so EXPECT_EQ is valid.
        double value = std::string_view(c.slider) == "scale"             ? element.scale
                       : std::string_view(c.slider) == "hidden for (ms)" ? element.interval_ms
                                                                         : element.show_ms;
        EXPECT_EQ(value, c.expected) << c.slider << " " << (c.typed ? c.typed : "dragged");
    }
}

TEST_F(ElementsList, PositionsTakeNegativeAndHugeValues) {
    // Drags carry no label: index 0 is x and index 1 is y, and neither is clamped to the screen.
    test::type_into(gui, app, item("Match_Panel", "drag", "", 0), "-250");
    test::type_into(gui, app, item("Match_Panel", "drag", "", 1), "123456");
    EXPECT_EQ(stored("match_panel").x, -250.0f);
    EXPECT_EQ(stored("match_panel").y, 123456.0f);
    test::drag_by(gui, app, item("Match_Panel", "drag", "", 0), -40);
    // Starting at -250, a 40-pixel drag to the left moves x by more than 20.
    EXPECT_LT(stored("match_panel").x, -270.0f);
    // The drawn text equals fmt's shortest formatting of the stored float.
    EXPECT_EQ(item("Match_Panel", "drag", "", 0).value, fmt::format("{}", stored("match_panel").x));
}

TEST_F(ElementsList, TypedValuesThatAreNotFiniteKeepTheOldValueAndSaveNothing) {
    // Non-default values, so keeping the old value can be told apart from a reset.
    seed([](ElementMap& elements) {
        elements["match_panel"].x = 42;
        elements["match_panel"].scale = 1.5f;
    });
    test::FileTime before = store_time();
    // 1e39 is beyond the float range, so it cannot be stored finite, and the signed forms are
    // handled the same way.
    for (const char* typed : {"nan", "inf", "-inf", "1e39", "-1e39", "+1e39", "*1e39"}) {
        test::type_into(gui, app, item("Match_Panel", "drag", "", 0), typed);
        test::type_into(gui, app, item("Match_Panel", "slider", "scale"), typed);
        EXPECT_EQ(shown("match_panel").x, 42.0f) << typed;
        EXPECT_EQ(shown("match_panel").scale, 1.5f) << typed;
    }
    // No rejected entry touched the file.
    EXPECT_EQ(store_time(), before);
    EXPECT_EQ(stored("match_panel").x, 42.0f);

    // A finite entry right after does write, which shows the unchanged time above came from
    // rejection and not from a store that could not be written.
    test::type_into(gui, app, item("Match_Panel", "drag", "", 0), "123");
    EXPECT_EQ(stored("match_panel").x, 123.0f);
    EXPECT_NE(store_time(), before);
}

TEST_F(ElementsList, EditNamesTheElementAndUntouchedFramesWriteNothing) {
    // Every element visible and cyclic, so each block draws its full timing row.
    seed([](ElementMap& elements) {
        for (auto& [id, element] : elements) {
            element.visible = true;
            element.mode = ElementMode::Cyclic;
        }
    });
    EXPECT_EQ(gui.find_all("visible for (ms)", "slider").size(), 23u);
    EXPECT_EQ(gui.find_all("hidden for (ms)", "slider").size(), 23u);
    test::FileTime before = store_time();
    // Frames with no input leave the file's time unchanged.
    for (int i = 0; i < 5; ++i) gui.frame(app);
    EXPECT_EQ(store_time(), before);

    // "edit…" stores the element's id, not its title, and writes nothing to the store.
    gui.click_item(app, item("Hero_Panel", "button", "edit…"));
    EXPECT_EQ(app.editor_element, "hero_panel");
    EXPECT_EQ(store_time(), before);
}

}  // namespace
}  // namespace tarvo
