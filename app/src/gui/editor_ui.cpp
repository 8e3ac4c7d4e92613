/*
 * Draws the body of one element's "Edit" window: the wrapped description, the block picked by the
 * element id, the rows all elements share and the footer. The element-specific blocks go through
 * element_block, which clones the stored element, draws on the clone and saves it at once on a
 * change. The common rows and the footer only edit editor.working and raise editor.changed or
 * editor.reset for the caller to act on. Item width and text wrap are pushed at the start of
 * element_editor_ui and popped in reverse order at its end, so every row inside uses them. The
 * enum drop-downs share one template that draws entries in a given order and reports only a real
 * change.
 */
#include "gui/editor_ui.h"

#include <array>
#include <cstdint>

#include <fmt/format.h>
#include <imgui.h>

#include "gui/edit_widgets.h"
#include "gui/editor_blocks.h"
#include "gui/editor_widgets.h"
#include "gui/translations/translations.h"
#include "gui/widgets.h"
#include "gui/window_scale.h"
#include "settings/settings_keeper.h"

namespace tarvo {

namespace {

// The order of the animation drop-downs: the two slides sideways before the two up and down.
constexpr std::array<std::uint8_t, 7> kAnimationOrder = {0, 1, 4, 5, 2, 3, 6};

// The widget width in unscaled units; points() converts it for the window scale before it is
// pushed.
constexpr float kWidgetWidth = 150.0f;

std::string label(Lang lang, const char* key, const char* id) { return fmt::format("{}##{}", tr(lang, key), id); }

// Draws a combo whose face shows the current value's text and whose entries follow `order`, which
// need not be numeric: kAnimationOrder lists 0, 1, 4, 5, 2, 3, 6.
template <class Enum>
bool enum_combo_ui(const std::string& label, Enum& value, std::span<const std::uint8_t> order,
                   const char* (*text)(std::uint8_t, Lang), Lang lang) {
    bool changed = false;
    // A closed combo must not reach EndCombo, so it returns before the loop.
    if (!ui_begin_combo_face(label.c_str(), text(static_cast<std::uint8_t>(value), lang))) return false;
    for (std::uint8_t item : order) {
        ImGui::PushID(item);
        bool current = static_cast<std::uint8_t>(value) == item;
        if (ui_selectable_text(text(item, lang), current) && !current) {
            value = static_cast<Enum>(item);
            changed = true;
        }
        ImGui::PopID();
    }
    ImGui::EndCombo();
    return changed;
}

bool element_anim_combo_ui(const std::string& label, AnimationKind& value, Lang lang) {
    return enum_combo_ui(label, value, kAnimationOrder, tr_anim, lang);
}

bool scope_combo_ui(const std::string& label, ElementScope& value, Lang lang) {
    constexpr std::array<std::uint8_t, 3> order = {0, 1, 2};
    return enum_combo_ui(label, value, order, tr_scope, lang);
}

// A click on the radio already active returns false, so clicking it again never marks the element
// changed.
bool mode_radio(const std::string& label, ElementMode& mode, ElementMode value) {
    if (!ui_radio(label.c_str(), mode == value) || mode == value) return false;
    mode = value;
    return true;
}

// An id with no block draws nothing and skips the separator, leaving only the common rows.
void element_block_ui(EditorFrame& editor) {
    const std::string& id = editor.element_id;
    if (id == "result_fx") result_fx_block_ui(editor);
    else if (id == "sounds") sounds_block_ui(editor);
    else if (id == "notes") content_list_block_ui(editor, false);
    else if (id == "images") content_list_block_ui(editor, true);
    else if (id == "form") form_block_ui(editor);
    else if (id == "chat") chat_block_ui(editor);
    else return;
    ImGui::Separator();
}

}  // namespace

void element_editor_ui(EditorFrame& editor) {
    // Narrow enough that the labels to the right of the widgets fit the window.
    ImGui::PushItemWidth(points(kWidgetWidth));
    ImGui::PushTextWrapPos(0.0f);  // descriptions and hints wrap at the window's edge
    ui_weak_text(tr_desc(editor.lang, editor.element_id));
    ImGui::Separator();
    element_block_ui(editor);
    // Ored in so a change flagged earlier in the frame is kept.
    editor.changed |= common_rows_ui(editor.lang, editor.working);
    ImGui::Separator();
    editor_footer_ui(editor);
    ImGui::PopTextWrapPos();
    ImGui::PopItemWidth();
}

// Rows in order: the w3c_only checkbox and scope, the two colours and four sliders, the display
// mode with its timing, then the two animations and their duration.
bool common_rows_ui(Lang lang, ElementSettings& element) {
    bool changed = ui_checkbox(label(lang, "edit.w3c_only", "w3c_only").c_str(), &element.w3c_only);
    ui_hover_text(tr(lang, "edit.w3c_only_tip"));
    changed |= scope_combo_ui(label(lang, "edit.show", "scope"), element.scope, lang);
    ImGui::Separator();

    ImGui::AlignTextToFramePadding();
    ui_text(tr(lang, "edit.accent"));
    ImGui::SameLine();
    changed |= colour_button_ui("##accent", element.accent);
    ImGui::SameLine();
    ui_text(tr(lang, "edit.text"));
    ImGui::SameLine();
    changed |= colour_button_ui("##text", element.text);
    changed |= ui_slider_float(label(lang, "edit.bg_opacity", "bg_opacity").c_str(), element.bg_opacity, 0.0f, 1.0f, "%.2f");
    // Opacity stops at 0.1, while background opacity may go down to 0.
    changed |= ui_slider_float(label(lang, "edit.opacity", "opacity").c_str(), element.opacity, 0.1f, 1.0f, "%.2f");
    changed |= ui_slider_float(label(lang, "edit.font_scale", "font_scale").c_str(), element.font_scale, 0.6f, 2.5f, "%.2f");
    changed |= ui_slider_float(label(lang, "edit.scale", "scale").c_str(), element.scale, 0.5f, 3.0f, "%.2f");
    ImGui::Separator();

    ui_strong_text(tr(lang, "edit.cyclic"));
    changed |= mode_radio(label(lang, "edit.always_on", "always_on"), element.mode, ElementMode::Always);
    changed |= mode_radio(label(lang, "edit.periodically", "periodically"), element.mode, ElementMode::Cyclic);
    // Read after the radios: choosing "show periodically" enables the sliders in this frame.
    changed |= cycle_timing_rows_ui(element.mode == ElementMode::Cyclic, element.show_ms, element.interval_ms, lang);
    ImGui::Separator();

    ui_strong_text(tr(lang, "edit.animation"));
    changed |= element_anim_combo_ui(label(lang, "chat.appear", "animation"), element.animation, lang);
    changed |= element_anim_combo_ui(label(lang, "chat.disappear", "anim_exit"), element.anim_exit, lang);
    changed |= ui_slider_u32(label(lang, "edit.anim_ms", "anim_ms").c_str(), element.anim_ms, 0, 1500);
    return changed;
}

bool cycle_timing_rows_ui(bool enabled, std::uint32_t& show_ms, std::uint32_t& interval_ms, Lang lang) {
    ImGui::BeginDisabled(!enabled);
    bool changed = ui_slider_u32(label(lang, "edit.visible_for", "show_ms").c_str(), show_ms, 500, 30000);
    changed |= ui_slider_u32(label(lang, "edit.hidden_for", "interval_ms").c_str(), interval_ms, 500, 60000);
    ImGui::EndDisabled();
    // False whenever the rows are disabled, so a disabled row never marks the element changed.
    return enabled && changed;
}

void editor_footer_ui(EditorFrame& editor) {
    // Reset replaces the whole working copy with defaults but keeps visibility and the x and y
    // position, so the element stays where it is; `reset` tells the caller a reset happened.
    if (ui_button(label(editor.lang, "edit.reset", "reset").c_str())) {
        ElementSettings defaults = default_element_settings();
        defaults.visible = editor.working.visible;
        defaults.x = editor.working.x;
        defaults.y = editor.working.y;
        editor.working = std::move(defaults);
        editor.changed = true;
        editor.reset = true;
    }
    ImGui::SameLine();
    // The window is still drawn to the end of this frame; the frame still saves its change.
    if (ui_button(label(editor.lang, "edit.close", "close").c_str())) editor.editor_element.reset();
}

// The clone is taken in its own scope so the settings lock is released before `rows` runs; rows
// may then lock LiveState without both being held.
void element_block(EditorFrame& editor, const std::function<bool(ElementSettings&)>& rows) {
    std::optional<ElementSettings> clone;
    {
        auto settings = editor.settings->lock();
        if (const ElementSettings* stored = find_element(*settings, editor.selected_preset, editor.element_id)) {
            clone = *stored;
        }
    }
    // A missing element draws no rows; an unchanged one saves nothing.
    if (!clone || !rows(*clone)) return;
    edit_settings_and_save(*editor.settings, editor.store, [&](AppSettings& settings) {
        // Looked up again under the new lock, since the element may be gone by then; the lambda
        // then returns false and the clone is dropped.
        ElementSettings* stored = find_element(settings, editor.selected_preset, editor.element_id);
        if (stored == nullptr) return false;
        *stored = std::move(*clone);
        return true;
    });
}

}  // namespace tarvo
