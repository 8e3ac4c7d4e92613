// The "Edit" window is 340 points wide in every language: every item of
// every element's editor, its label included, ends inside the window's
// content, in English, Polish, Chinese and Korean, at display scale 1 and 2,
// with the program's own fonts.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/fonts/font_files.h"
#include "gui/translations/translations.h"
#include "settings/settings_store.h"
#include "support/headless_gui.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

// The items drawn inside the first window of the frame, and that window.
std::vector<ItemNote> items_of_the_first_window(const std::vector<ItemNote>& notes, ItemNote& window) {
    std::vector<ItemNote> items;
    bool inside = false;
    for (const ItemNote& note : notes) {
        if (note.kind == "window") {
            if (inside) break;
            inside = true;
            window = note;
        } else if (inside) {
            items.push_back(note);
        }
    }
    return items;
}

TEST(EditorLabels, EveryItemEndsInsideTheWindowInEveryLanguageAtBothScales) {
    for (float scale : {1.0f, 2.0f}) {
        for (Lang lang : ALL_LANGS) {
            SCOPED_TRACE(std::string(lang_code(lang)) + " at scale " + std::to_string(scale));
            test::TempDir home;
            AppSettings stored;
            stored.language = lang;
            settings_save(stored, home.file("tarvo.db"));
            GuiApp app = test::make_gui_app(home.file("tarvo.db"));
            test::HeadlessGui gui(font_search_from_environment());
            gui.set_content_scale(scale);
            ImGui::GetIO().DisplaySize = ImVec2(1000 * scale, 660 * scale);
            for (std::string_view id : ELEMENT_IDS) {
                SCOPED_TRACE(std::string(id));
                app.editor_element = std::string(id);
                gui.frame(app);
                gui.frame(app);
                gui.frame(app);
                ItemNote window;
                const std::vector<ItemNote> items = items_of_the_first_window(gui.notes(), window);
                ASSERT_FALSE(items.empty());
                const ImGuiStyle& style = ImGui::GetStyle();
                const float content_right = window.max.x - style.WindowPadding.x - style.ScrollbarSize;
                for (const ItemNote& item : items) {
                    EXPECT_LE(item.max.x, content_right + 0.5f) << item.kind << " " << item.text;
                }
            }
        }
    }
}

}  // namespace
}  // namespace tarvo
