/*
 * Reads and fits the window's state to the settings record, each under its lock.
 */
#include "gui/gui_app.h"

namespace tarvo {

Lang current_language(GuiApp& app) { return app.app_settings->lock()->language; }

void fit_to_settings(GuiApp& app) {
    auto settings = app.app_settings->lock();
    const std::size_t presets = settings->presets.size();
    // With no presets the index is left unchanged; with three presets, index 5 becomes 2.
    if (presets > 0 && app.selected_preset >= presets) {
        app.selected_preset = presets - 1;
        app.editor_element.reset();  // its preset is gone
    }
    if (app.editor_element && find_element(*settings, app.selected_preset, *app.editor_element) == nullptr) {
        app.editor_element.reset();
    }
}

}  // namespace tarvo
