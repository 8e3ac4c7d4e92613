// The window at its minimum size and its long texts: hover texts wrap into
// lines inside the window, the history and "Edit" windows stay inside it when
// it shrinks, the overlay address row moves what does not fit to a new line,
// and a combo face cut at its arrow is shown whole under the mouse.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/fonts/font_files.h"
#include "gui/translations/translations.h"
#include "settings/settings_store.h"
#include "support/gui_input.h"
#include "support/headless_gui.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

using test::HeadlessGui;

const ImVec2 kMinimumSize(640, 480);

class SmallWindow : public ::testing::Test {
protected:
    explicit SmallWindow(Lang lang = Lang::en) {
        AppSettings stored;
        stored.language = lang;
        settings_save(stored, db);
        app = test::make_gui_app(db);
        gui.frame(app);
    }

    void resize(ImVec2 size) {
        ImGui::GetIO().DisplaySize = size;
        gui.frame(app);
        gui.frame(app);
    }

    void hover(const ItemNote& item) {
        ImGui::GetIO().MousePos = ImVec2((item.min.x + item.max.x) / 2, (item.min.y + item.max.y) / 2);
        gui.frame(app);
        gui.frame(app);
    }

    ItemNote window(std::string_view title) const {
        std::optional<ItemNote> found = gui.find(title, "window");
        EXPECT_TRUE(found) << title;
        return found.value_or(ItemNote{});
    }

    static void expect_inside(const ItemNote& item, ImVec2 area) {
        EXPECT_GE(item.min.x, 0) << item.text;
        EXPECT_GE(item.min.y, 0) << item.text;
        EXPECT_LE(item.max.x, area.x) << item.text;
        EXPECT_LE(item.max.y, area.y) << item.text;
    }

    test::TempDir home;
    std::string db = home.file("tarvo.db");
    GuiApp app;
    HeadlessGui gui{font_search_from_environment()};  // the widths of the program's own fonts
};

TEST_F(SmallWindow, HoverTextsWrapIntoLinesInsideTheWindow) {
    resize(kMinimumSize);
    struct Case {
        const char* key;
        const char* item;
        const char* kind;
        bool in_history;
    } cases[] = {
        {"history.bnet_tip", "Battle.net", "radio", true},
        {"app.observer_mode.hint", "Observing or watching replays", "checkbox", false},
        {"desc.match_panel", "Match_Panel", "strong", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        app.history_open = c.in_history;
        gui.frame(app);
        std::optional<ItemNote> item = gui.find(c.item, c.kind);
        ASSERT_TRUE(item);
        hover(*item);
        std::optional<ItemNote> tip = gui.find(tr(Lang::en, c.key), "hover");
        ASSERT_TRUE(tip);
        EXPECT_GE(tip->max.y - tip->min.y, 2 * tip->font_size) << "one line";
        EXPECT_LE(tip->max.x - tip->min.x, 35 * tip->font_size);
        expect_inside(*tip, kMinimumSize);
    }
}

TEST_F(SmallWindow, TheHistoryWindowComesBackInsideWithItsCloseButton) {
    ASSERT_TRUE(gui.click(app, "Match history", "button"));
    ItemNote first = window("Match history");
    EXPECT_EQ(first.min.x, 60);
    EXPECT_EQ(first.max.x - first.min.x, 720);

    // Dragged by its title bar past the right edge: it stops at the edge.
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(first.min.x + 200, first.min.y + first.font_size / 2 + 3);
    io.MouseDown[0] = true;
    gui.frame(app);
    io.MousePos.x += 500;
    gui.frame(app);
    gui.frame(app);
    io.MouseDown[0] = false;
    gui.frame(app);
    EXPECT_EQ(window("Match history").max.x, 1000);

    resize(kMinimumSize);
    ItemNote small = window("Match history");
    expect_inside(small, kMinimumSize);
    expect_inside(test::close_button_of(small), kMinimumSize);
    gui.click_item(app, test::close_button_of(small));
    EXPECT_FALSE(app.history_open);
}

TEST_F(SmallWindow, TheEditorKeepsItsSizeAndMovesInsideForEveryElement) {
    app.editor_element = "match_panel";
    gui.frame(app);
    gui.frame(app);
    ItemNote wide = window("Edit — Match_Panel");
    EXPECT_EQ(wide.max.x, 1000 - 20);  // first placed at the right edge

    resize(kMinimumSize);
    ItemNote small = window("Edit — Match_Panel");
    expect_inside(small, kMinimumSize);
    EXPECT_EQ(small.max.x - small.min.x, 340);
    EXPECT_EQ(small.max.y - small.min.y, 420);

    app.editor_element = "clock";
    gui.frame(app);
    gui.frame(app);
    expect_inside(window("Edit — Clock"), kMinimumSize);
}

class SmallChineseWindow : public SmallWindow {
protected:
    SmallChineseWindow() : SmallWindow(Lang::zh_hans) {}
};

// The last item of the overlay address row moves to a line of its own rather
// than being cut at the window's edge, in any language.
void expect_history_button_whole(HeadlessGui& gui, GuiApp& app, Lang lang) {
    ImGui::GetIO().DisplaySize = kMinimumSize;
    gui.frame(app);
    std::optional<ItemNote> button = gui.find(tr(lang, "history.open"), "button");
    ASSERT_TRUE(button);
    EXPECT_LE(button->max.x, kMinimumSize.x - ImGui::GetStyle().ScrollbarSize);
    std::optional<ItemNote> hint = gui.find("(point an OBS Browser Source here)", "text");
    ASSERT_TRUE(hint);
    EXPECT_GT(button->min.y, hint->max.y - 1) << "on the line below";
}

TEST_F(SmallWindow, TheOverlayAddressRowWrapsItsLastItem) { expect_history_button_whole(gui, app, Lang::en); }

TEST_F(SmallChineseWindow, TheOverlayAddressRowWrapsItsLastItem) {
    expect_history_button_whole(gui, app, Lang::zh_hans);
}

TEST_F(SmallWindow, ACutComboFaceIsShownWholeUnderTheMouse) {
    app.app_settings->lock()->presets[0].elements.at("clock").scope = ElementScope::InMatch;
    app.editor_element = "clock";
    gui.frame(app);
    gui.frame(app);
    struct Case {
        const char* face;
        bool cut;
    } cases[] = {
        {"only during a match", true},
        {"fade", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        std::optional<ItemNote> combo = gui.find(c.face, "combo");
        ASSERT_TRUE(combo);
        hover(*combo);
        EXPECT_EQ(gui.find(c.face, "hover").has_value(), c.cut);
    }
}

}  // namespace
}  // namespace tarvo
