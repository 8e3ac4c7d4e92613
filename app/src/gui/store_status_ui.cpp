/*
 * Draws the store warning line when store_status_line gives text, and each frame applies a read
 * that keep_store finally completed to the window's tag and first-run state.
 */
#include "gui/store_status_ui.h"

#include <optional>
#include <string>

#include "gui/widgets.h"

namespace tarvo {

void store_status_ui(const GuiApp& app) {
    std::string line = store_status_line(*app.settings_keeper);
    if (line.empty()) return;
    ui_colored_text(line, kStoreWarningColor);
}

void keep_store_step(GuiApp& app) {
    std::optional<StoreContents> read = keep_store(*app.settings_keeper, *app.app_settings);
    if (!read) return;
    app.tag_text = std::move(read->battle_tag);
    app.first_run = !read->language_chosen;
}

}  // namespace tarvo
