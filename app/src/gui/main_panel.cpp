#include "gui/main_panel.h"

#include "gui/language_ui.h"
#include "gui/widgets.h"
#include "gui/window_fonts.h"

namespace tarvo {

void main_window_ui(GuiApp& app) {
    Lang lang = current_language(app);

    ImGui::PushFont(window_font(FontSize::px24));
    ui_colored_text("tarvo", kAccentColor);
    ImGui::PopFont();
    ImGui::Separator();

    language_row_ui(lang, app.app_settings, app.db_path);
}

}  // namespace tarvo
