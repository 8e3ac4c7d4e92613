// The first frames of the window: the language picker of a fresh store, the
// main panel that follows a choice, the language row and the battle-tag copy.
#include <gtest/gtest.h>

#include "gui/translations/translations.h"
#include "settings/settings_store.h"
#include "support/headless_gui.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

using test::HeadlessGui;
using test::TempDir;

// Fully opaque white, used only to show that the hint under the buttons is drawn in a colour other
// than plain white.
constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);

// Each test gets its own temporary directory, a store path inside it, an app built on that path
// and a headless window; the members are initialised in declaration order, so home must come
// before db and db before app.
class LanguagePicker : public ::testing::Test {
protected:
    TempDir home;
    std::string db = home.file("tarvo.db");
    GuiApp app = test::make_gui_app(db);
    HeadlessGui gui;
};

// A fresh store starts with first_run set, and the frame shows the picker: the title at 28 px in
// the accent colour and one button per language, each labelled in that language.
TEST_F(LanguagePicker, FreshStoreShowsTheFourLanguagesEachInItsOwnWords) {
    ASSERT_TRUE(app.first_run);
    gui.frame(app);

    std::optional<ItemNote> title = gui.find("tarvo");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->font_size, 28.0f);
    EXPECT_EQ(title->color, kAccentColor);
    EXPECT_EQ(gui.texts("button"), (std::vector<std::string>{
                                       "English  —  Choose your language",
                                       "Polski  —  Wybierz język",
                                       "简体中文  —  选择语言",
                                       "한국어  —  언어를 선택하세요",
                                   }));
    EXPECT_EQ(gui.find("English  —  Choose your language")->font_size, 18.0f);

    // Top to bottom: title, buttons, then the hint, in English before a click.
    std::optional<ItemNote> hint = gui.find("You can change this later in the settings panel.");
    ASSERT_TRUE(hint);
    EXPECT_NE(hint->color, kWhite);  // weak
    // The hint lies below the last button, and the first button starts more than 24 px below the
    // title.
    EXPECT_GT(hint->min.y, gui.find("한국어  —  언어를 선택하세요")->max.y);
    EXPECT_GT(gui.find("English  —  Choose your language")->min.y, title->max.y + 24);
    // Centred in the 1000-pixel panel.
    EXPECT_NEAR((title->min.x + title->max.x) / 2, 500, 12);
    // The picker has no "Language" row, and drawing it saves nothing to the store.
    EXPECT_FALSE(gui.find("Language"));
    EXPECT_FALSE(language_chosen(db));
}

// The click itself clears first_run and stores Polish; the frame after it draws the main panel
// instead of the picker.
TEST_F(LanguagePicker, ClickingPolskiStoresItAndTheNextFrameIsThePolishPanel) {
    gui.frame(app);
    ASSERT_TRUE(gui.click(app, "Polski  —  Wybierz język"));

    EXPECT_FALSE(app.first_run);
    EXPECT_TRUE(language_chosen(db));
    EXPECT_EQ(settings_load(db).language, Lang::pl);

    gui.frame(app);
    // The "  —  " separator only appears on picker buttons, so no button may carry it once the
    // picker is gone.
    for (const std::string& button : gui.texts("button")) EXPECT_EQ(button.find("  —  "), std::string::npos) << button;
    std::optional<ItemNote> title = gui.find("tarvo");
    ASSERT_TRUE(title);
    // The main panel's title is 24 px, smaller than the picker's 28 px.
    EXPECT_EQ(title->font_size, 24.0f);
    EXPECT_EQ(title->color, kAccentColor);
    EXPECT_TRUE(gui.find(tr(Lang::pl, "app.language")));
    EXPECT_EQ(gui.texts("combo"), (std::vector<std::string>{"Preset", "Polski"}));  // the preset, the language
}

// Choosing the language already in effect (English) is still a choice: it is saved and it ends the
// picker.
TEST_F(LanguagePicker, ClickingTheCurrentLanguageStillSavesAndEndsThePicker) {
    gui.frame(app);
    ASSERT_TRUE(gui.click(app, "English  —  Choose your language"));
    EXPECT_FALSE(app.first_run);
    EXPECT_TRUE(language_chosen(db));
    EXPECT_EQ(settings_load(db).language, Lang::en);
}

// With first_run cleared and no language ever stored, language_chosen(db) turns true only if the
// combo writes to the store.
TEST_F(LanguagePicker, TheComboSavesOnlyADifferentLanguage) {
    app.first_run = false;  // a store that never saw a language: any save would show
    gui.frame(app);
    ASSERT_TRUE(gui.click(app, "English", "combo"));  // opens it
    ASSERT_EQ(gui.texts("selectable"), (std::vector<std::string>{"English", "Polski", "简体中文", "한국어"}));
    // Picking the language already shown closes the list without saving.
    ASSERT_TRUE(gui.click(app, "English", "selectable"));  // the current language
    EXPECT_FALSE(language_chosen(db));
    EXPECT_TRUE(gui.texts("selectable").empty());  // closed

    ASSERT_TRUE(gui.click(app, "English", "combo"));
    ASSERT_TRUE(gui.click(app, "한국어", "selectable"));
    EXPECT_EQ(settings_load(db).language, Lang::ko);
    EXPECT_FALSE(app.first_run);

    gui.frame(app);
    // The fonts follow the new language on the next frame.
    EXPECT_EQ(app.fonts_language, Lang::ko);
    EXPECT_EQ(gui.texts("combo"), (std::vector<std::string>{"Preset", "한국어"}));
    EXPECT_TRUE(gui.find(tr(Lang::ko, "app.language")));
}

// Each frame trims the typed tag of spaces and tabs, copies it into the live state and sets
// repaint_after to 250 ms; an empty tag is copied too, so it clears the previous value.
TEST_F(LanguagePicker, EveryFrameCopiesTheTrimmedTagAndAsksForTheNextWithin250Ms) {
    app.tag_text = "  Name#1234 \t";
    gui.context().repaint_after = std::chrono::milliseconds(0);
    gui.frame(app);
    EXPECT_EQ(app.live->lock()->battle_tag, "Name#1234");
    EXPECT_EQ(gui.context().repaint_after, std::chrono::milliseconds(250));
    app.tag_text = "";
    gui.frame(app);
    EXPECT_EQ(app.live->lock()->battle_tag, "");
}

}  // namespace
}  // namespace tarvo
