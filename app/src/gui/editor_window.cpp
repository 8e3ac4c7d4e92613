/*
 * Draws the element editor window for the id in app.editor_element, editing a copy of that
 * element's record from the selected preset. Each frame the copy is read afresh under the settings
 * lock, and the editor closes if the preset no longer holds the element. The body
 * (element_editor_ui) edits the copy and raises changed or reset. After the window ends,
 * merge_common_rows folds the copy into the record as stored at that moment, inside
 * edit_settings_and_save, so fields a block saved itself this frame survive.
 */
#include "gui/editor_window.h"

#include <fmt/format.h>
#include <imgui.h>

#include "gui/editor_ui.h"
#include "gui/elements_ui.h"
#include "gui/translations/translations.h"
#include "gui/widgets.h"
#include "gui/window_placement.h"
#include "gui/window_scale.h"
#include "settings/settings_keeper.h"

namespace tarvo {

namespace {

// Unscaled points; points() scales them at placement.
constexpr float kEditorWidth = 340;
constexpr float kEditorHeight = 420;

// The working copy, or none when the selected preset lacks the element.
std::optional<ElementSettings> stored_element(GuiApp& app, const std::string& id) {
    // The lock lives only for this call: the record is copied out so that the window draws without
    // holding it.
    auto settings = app.app_settings->lock();
    const ElementSettings* element = find_element(*settings, app.selected_preset, id);
    if (element == nullptr) return std::nullopt;
    return *element;
}

}  // namespace

ElementSettings merge_common_rows(const ElementSettings& stored, const ElementSettings& working, bool reset) {
    // On reset the working record wins whole except visibility and position, which keep the stored
    // values so a reset neither hides nor moves the element.
    ElementSettings merged = reset ? working : stored;
    if (reset) {
        merged.visible = stored.visible;
        merged.x = stored.x;
        merged.y = stored.y;
        return merged;
    }
    // Without reset only these common-row fields come from working; every other field, including
    // visible, x and y, keeps the stored value. A new common-row field must be added here or its
    // edit is lost.
    merged.w3c_only = working.w3c_only;
    merged.scope = working.scope;
    merged.accent = working.accent;
    merged.text = working.text;
    merged.bg_opacity = working.bg_opacity;
    merged.opacity = working.opacity;
    merged.font_scale = working.font_scale;
    merged.scale = working.scale;
    merged.mode = working.mode;
    merged.show_ms = working.show_ms;
    merged.interval_ms = working.interval_ms;
    merged.animation = working.animation;
    merged.anim_exit = working.anim_exit;
    merged.anim_ms = working.anim_ms;
    return merged;
}

void editor_window_ui(GuiApp& app, const FrameContext& frame, Lang lang) {
    if (!app.editor_element) return;
    const std::string id = *app.editor_element;
    std::optional<ElementSettings> working = stored_element(app, id);
    // The preset was switched or the element removed since the editor opened; clearing the id ends
    // the editor.
    if (!working) {
        app.editor_element.reset();
        return;
    }

    bool open = true;
    bool changed = false;
    bool reset = false;
    // The title is translated: the fixed "###editor" keeps one window across languages and elements.
    std::string title = fmt::format("{} — {}###editor", tr(lang, "edit.title"), element_title(id));
    // First placed at the right edge, clear of the presets row and the elements list's buttons.
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Default spot: the width plus a 20-point margin in from the right edge, 60 points down. With
    // a 1920-wide work area at scale 1 that gives x = 1920 - 360 = 1560.
    keep_next_window_inside(
        title.c_str(),
        ImVec2(viewport->WorkPos.x + viewport->WorkSize.x - points(kEditorWidth + 20), viewport->WorkPos.y + points(60)),
        points(ImVec2(kEditorWidth, kEditorHeight)));
    // NoSavedSettings keeps the position out of the toolkit's saved layout; drawn is false while
    // the window is collapsed.
    bool drawn = ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings);
    note_item("window", label_text(title), ImGui::GetWindowPos(),
              ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowWidth(),
                     ImGui::GetWindowPos().y + ImGui::GetWindowHeight()));
    if (drawn) {
        EditorFrame editor{lang,   id,   app.live,          app.app_settings, *app.settings_keeper, app.editor_element,
                           app.selected_preset, app.sound_drop_second, frame.dropped_paths, changed, reset, *working};
        element_editor_ui(editor);
    }
    // End is needed whether or not Begin returned true.
    ImGui::End();

    if (changed) {
        // Merged into the record as stored now: a block may have saved its own fields in this frame.
        edit_settings_and_save(*app.app_settings, *app.settings_keeper, [&](AppSettings& settings) {
            ElementSettings* stored = find_element(settings, app.selected_preset, id);
            // The record can be gone since the copy was taken; nothing is written then.
            if (stored == nullptr) return false;
            *stored = merge_common_rows(*stored, *working, reset);
            return true;
        });
    }
    // Cleared only after the save, so a change made in the frame the window closes is still kept.
    if (!open) app.editor_element.reset();
}

}  // namespace tarvo
