/*
 * Draws one frame of the window. The font step comes before the toolkit's frame. The frame then
 * draws a borderless panel over the whole work area, the editor and the history window. Store
 * retries run between frames.
 */
#include "gui/app_update.h"

#include "gui/editor_window.h"
#include "gui/history_window.h"
#include "gui/language_ui.h"
#include "gui/main_panel.h"
#include "gui/store_status_ui.h"
#include "gui/widgets.h"
#include "gui/window_scale.h"

namespace tarvo {

namespace {

void central_panel(GuiApp& app) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    // The style variables must be pushed before Begin so the panel's window takes them. The pop
    // count of 2 must match the pushes.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
    ImGui::Begin("##central", nullptr, flags);
    ImGui::PopStyleVar(2);
    if (app.first_run) {
        ui_space(60);
        language_picker_ui(app);
    } else {
        main_window_ui(app);
    }
    ImGui::End();
}

}  // namespace

FontChange update_fonts(GuiApp& app, WindowFonts& fonts, ImFontAtlas& atlas, float content_scale) {
    Lang lang = current_language(app);
    if (app.fonts_language != lang) {
        // The second argument is true only while no language has been installed yet.
        fonts.use_language(lang, !app.fonts_language.has_value());
        app.fonts_language = lang;
    }
    fonts.use_scale(usable_scale(content_scale));
    FontChange change = fonts.update(atlas);
    // Only after a build is the style rescaled to the new font scale.
    if (change == FontChange::build) apply_ui_scale(fonts.scale());  // the style follows the fonts
    return change;
}

void app_update(GuiApp& app, FrameContext& frame) {
    fit_to_settings(app);
    // The tag is copied under LiveState's lock on every frame.
    store_battle_tag(*app.live->lock(), app.tag_text);
    central_panel(app);
    editor_window_ui(app, frame, current_language(app));
    history_window_step(app);
    frame.repaint_after = kRepaintDelay;
}

void between_frames(GuiApp& app) { keep_store_step(app); }

}  // namespace tarvo
