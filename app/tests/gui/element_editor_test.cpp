// The "Edit" window's host, its common rows and footer: opening and closing,
// frames that write nothing, the merge of a block's save with the common
// rows, Reset, the colour texts, the timing sliders and the bounds.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor_fixture.h"
#include "gui/editor_widgets.h"
#include "gui/editor_window.h"

namespace tarvo {
namespace {

using test::EditorFrames;

TEST_F(EditorFrames, AnIdThePresetLacksClosesTheEditorWithoutAWindowOrAWrite) {
    // The element is removed only in memory; the store still holds it, and the file time shows
    // that opening writes nothing.
    app.app_settings->lock()->presets[0].elements.erase("clock");
    test::FileTime before = store_time();
    // Opening clears editor_element, draws no window and leaves no notes.
    open("clock");
    EXPECT_FALSE(app.editor_element);
    EXPECT_FALSE(gui.find("", "window"));
    EXPECT_TRUE(editor_notes().empty());
    EXPECT_EQ(store_time(), before);
}

TEST_F(EditorFrames, TheWindowIsTitledAndUnchangedFramesWriteNothing) {
    open("match_panel");
    std::vector<std::string> windows = editor_texts("window");
    ASSERT_TRUE(gui.find("Edit — Match_Panel", "window"));
    // No block: the description, then the common rows from the W3Champions box.
    EXPECT_EQ(editor_texts("checkbox").front(), "only on W3Champions");
    test::FileTime before = store_time();
    // Five frames with no input must leave the file time unchanged and the editor open.
    for (int i = 0; i < 5; ++i) gui.frame(app);
    EXPECT_EQ(store_time(), before);
    EXPECT_EQ(app.editor_element, "match_panel");
}

TEST_F(EditorFrames, ChoosingAPresetThatLacksTheElementClosesTheEditor) {
    {
        auto settings = app.app_settings->lock();
        // The copy gets its own name and port and lacks "clock", so selecting it must close the
        // editor that is showing "clock".
        Preset second = settings->presets[0];
        second.name = "second";
        second.port = 4141;
        second.elements.erase("clock");
        settings->presets.push_back(second);
    }
    open("clock");
    // Confirms that the editor was shown before the preset changes.
    ASSERT_TRUE(gui.find("", "window") || !editor_notes().empty());
    app.selected_preset = 1;
    gui.frame(app);
    EXPECT_FALSE(app.editor_element);
}

TEST_F(EditorFrames, CloseKeepsTheWindowForItsFrameAndAnEarlierSliderMoveIsSaved) {
    open("clock");
    type("slider", "animation (ms)", "900");
    // A slider move is saved immediately, before Close is pressed.
    EXPECT_EQ(stored("clock").anim_ms, 900u);
    click("button", "Close");
    EXPECT_FALSE(app.editor_element);
    // After Close, editor_element is cleared and no editor notes remain.
    EXPECT_TRUE(editor_notes().empty());
    EXPECT_EQ(stored("clock").anim_ms, 900u);
}

// Each of the three elements is seeded away from every default. After Reset, both the store and
// memory hold the default record with only visible, x and y kept. The app-wide chat channel and
// message count, which live outside the element record, stay as seeded.
TEST_F(EditorFrames, ResetKeepsPlaceAndVisibilityAndDefaultsTheRestButNotTheChatOptions) {
    seed([](AppSettings& settings) {
        for (const char* id : {"notes", "result_fx", "chat"}) {
            ElementSettings& e = settings.presets[0].elements.at(id);
            e.visible = true;
            e.x = 300;
            e.y = 200;
            e.scope = ElementScope::InMatch;
            e.w3c_only = true;
            e.accent = "#123456";
            e.opacity = 0.5f;
            e.mode = ElementMode::Cyclic;
            e.anim_ms = 1200;
            e.content = "one\ntwo";
            e.content_alt = "three";
            e.item_ms = 20000;
            e.fx_win = "ashes";
            e.fx_loss = "petals";
            e.volume = 0.2f;
        }
        settings.chat_channel = "somebody";
        settings.chat_max_messages = 30;
    });
    for (const char* id : {"notes", "result_fx", "chat"}) {
        open(id);
        click("button", "Reset to defaults");
        ElementSettings expected = default_element_settings();
        expected.visible = true;
        expected.x = 300;
        expected.y = 200;
        EXPECT_EQ(stored(id), expected) << id;
        // InMatch goes back to Always, so scope is not among the kept fields.
        EXPECT_EQ(stored(id).scope, ElementScope::Always) << id;
        EXPECT_EQ(shown(id), expected) << id;
    }
    AppSettings settings = settings_load(db);
    EXPECT_EQ(settings.chat_channel, "somebody");
    EXPECT_EQ(settings.chat_max_messages, 30u);
}

// Any number of leading '#' are skipped, then exactly six hex digits of either case are read in
// pairs. The first pair may be "+" and one digit, so "+12345" reads as "+1", "23", "45", giving 1,
// 35 and 69. A second '+', a '-', a space, a wrong length or a non-hex digit gives nullopt, and
// shown_colour then returns the fallback.
TEST(ColourText, LeadingHashesSixBytesAndOnePlusElseTheFallback) {
    const Rgb fallback{0xf5, 0xa6, 0x23};
    struct Case {
        const char* text;
        std::optional<Rgb> colour;
    } cases[] = {
        {"#1a2b3c", Rgb{0x1a, 0x2b, 0x3c}}, {"#1A2B3C", Rgb{0x1a, 0x2b, 0x3c}}, {"1a2b3c", Rgb{0x1a, 0x2b, 0x3c}},
        {"##1a2b3c", Rgb{0x1a, 0x2b, 0x3c}}, {"+12345", Rgb{1, 35, 69}},       {"#+12345", Rgb{1, 35, 69}},
        {"#12345", std::nullopt},           {"#1234567", std::nullopt},        {"#12345g", std::nullopt},
        {"", std::nullopt},                 {"#", std::nullopt},               {"++1234", std::nullopt},
        {"-12345", std::nullopt},           {" 12345", std::nullopt},          {"#1a2b3", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_colour_text(c.text), c.colour) << c.text;
        EXPECT_EQ(shown_colour(c.text), c.colour.value_or(fallback)) << c.text;
    }
    // colour_text writes lowercase hex with two digits per channel, so 0x01 becomes "01".
    EXPECT_EQ(colour_text(Rgb{0xAB, 0x01, 0xff}), "#ab01ff");
}

TEST_F(EditorFrames, AColourTextIsShownButNeverRewrittenWithoutAPick) {
    seed([](AppSettings& settings) {
        settings.presets[0].elements.at("clock").accent = "##ABCDEF";
        settings.presets[0].elements.at("clock").text = "#12345";
    });
    open("clock");
    std::vector<ItemNote> colours;
    for (const ItemNote& note : editor_notes()) {
        if (note.kind == "colour") colours.push_back(note);
    }
    ASSERT_EQ(colours.size(), 2u);
    // The accent "##ABCDEF" shows as "#abcdef", while "#12345" fails to parse and shows the
    // fallback #f5a623.
    EXPECT_EQ(colours[0].value, "#abcdef");
    EXPECT_EQ(colours[1].value, "#f5a623");
    gui.frame(app);
    // Drawing a colour never rewrites the stored text; only a pick would.
    EXPECT_EQ(stored("clock").accent, "##ABCDEF");
    EXPECT_EQ(stored("clock").text, "#12345");
}

TEST_F(EditorFrames, TimingSlidersAreInertWhileAlwaysAndLiveOnceCyclicIsChosen) {
    open("clock");
    test::FileTime before = store_time();
    type("slider", "visible for (ms)", "7000");
    type("slider", "hidden for (ms)", "7000");
    // While the mode is Always, slider moves change nothing: the defaults 5000 and 10000 stay and
    // the file is untouched.
    EXPECT_EQ(stored("clock").show_ms, 5000u);
    EXPECT_EQ(stored("clock").interval_ms, 10000u);
    EXPECT_EQ(store_time(), before);

    // Choosing the radio saves Cyclic, after which the same slider move is stored.
    click("radio", "show periodically");
    EXPECT_EQ(stored("clock").mode, ElementMode::Cyclic);
    type("slider", "visible for (ms)", "7000");
    EXPECT_EQ(stored("clock").show_ms, 7000u);
}

TEST_F(EditorFrames, SlidersStopAtTheirBoundsAndRefuseValuesThatAreNotFinite) {
    seed([](AppSettings& settings) { settings.presets[0].elements.at("result_fx").mode = ElementMode::Cyclic; });
    open("result_fx");
    struct Case {
        const char* slider;
        const char* typed;
        // A pointer to member picks which field each case reads back.
        std::uint32_t ElementSettings::*field;
        std::uint32_t expected;
    } cases[] = {
        {"visible for (ms)", "99999", &ElementSettings::show_ms, 30000},
        {"hidden for (ms)", "99999", &ElementSettings::interval_ms, 60000},
        {"animation (ms)", "9999", &ElementSettings::anim_ms, 1500},
        {"effect lasts (ms)", "99999", &ElementSettings::item_ms, 10000},
        {"effect lasts (ms)", "1", &ElementSettings::item_ms, 500},
        {"visible for (ms)", "1", &ElementSettings::show_ms, 500},
    };
    for (const Case& c : cases) {
        type("slider", c.slider, c.typed);
        EXPECT_EQ(stored("result_fx").*c.field, c.expected) << c.slider << " " << c.typed;
    }
    // "1e39" and "-1e39" overflow a float to plus or minus infinity; such values are refused and
    // the opacity stays at 0.72.
    for (const char* typed : {"1e39", "-1e39"}) {
        type("slider", "background opacity", typed);
        EXPECT_FLOAT_EQ(stored("result_fx").bg_opacity, 0.72f) << typed;
    }
    type("slider", "background opacity", "0.5");
    EXPECT_FLOAT_EQ(stored("result_fx").bg_opacity, 0.5f);
}

TEST_F(EditorFrames, TheAnimationDropDownsListTheirOrderAndStoreTheChoice) {
    open("clock");
    click("combo", "fade");
    std::vector<std::string> entries;
    for (const ItemNote& note : gui.notes()) {
        if (note.kind == "selectable") entries.push_back(note.text);
    }
    // The entries appear in this order, and "up" is stored as AnimationKind::SlideUp.
    EXPECT_EQ(entries, (std::vector<std::string>{"none", "fade", "left", "right", "up", "down", "scale"}));
    std::optional<ItemNote> up = gui.find("up", "selectable");
    ASSERT_TRUE(up);
    gui.click_item(app, *up);
    EXPECT_EQ(stored("clock").animation, AnimationKind::SlideUp);
}

// With the third argument false, the block's fields come from the first record and the common rows
// from the second, so edits to both in one frame survive.
TEST(MergeCommonRows, ABlockSaveAndACommonRowEditInOneFrameBothStay) {
    ElementSettings cloned = default_element_settings();
    ElementSettings after_block = cloned;  // the block typed a caption and moved the list's slider
    after_block.content = "GG";
    after_block.item_ms = 4000;
    ElementSettings working = cloned;  // the common rows moved the opacity
    working.opacity = 0.4f;
    working.accent = "#000000";

    ElementSettings merged = merge_common_rows(after_block, working, false);
    EXPECT_EQ(merged.content, "GG");
    EXPECT_EQ(merged.item_ms, 4000u);
    EXPECT_FLOAT_EQ(merged.opacity, 0.4f);
    EXPECT_EQ(merged.accent, "#000000");

    // After Reset the working copy is the default record; only place and visibility come from the store.
    ElementSettings stored_now = after_block;
    stored_now.x = 300;
    stored_now.y = 200;
    stored_now.visible = false;
    ElementSettings reset = default_element_settings();
    // With the third argument true, the result is the second record, except for x, y and visible,
    // which come from the first.
    ElementSettings after_reset = merge_common_rows(stored_now, reset, true);
    ElementSettings expected = default_element_settings();
    expected.x = 300;
    expected.y = 200;
    expected.visible = false;
    EXPECT_EQ(after_reset, expected);
}

}  // namespace
}  // namespace tarvo
