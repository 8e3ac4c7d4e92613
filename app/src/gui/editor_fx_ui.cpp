// The "result_fx" block with its Preview row, and the "form" block.
#include <array>
#include <chrono>
#include <string_view>

#include <fmt/format.h>
#include <imgui.h>

#include "gui/edit_widgets.h"
#include "gui/editor_blocks.h"
#include "gui/editor_widgets.h"
#include "gui/translations/translations.h"
#include "gui/widgets.h"
#include "settings/settings_keeper.h"

namespace tarvo {

namespace {

// The effect names offered for win and loss, in menu order with "none" first; each name also forms
// its "fx." translation key.
constexpr std::array<std::string_view, 13> kEffects = {"none",     "slash", "fireworks", "shockwave", "runes",
                                                       "dragon",   "lanterns", "seal", "crackers",  "petals",
                                                       "blood",    "crack", "ashes"};

std::string label(Lang lang, const char* key, const char* id) { return fmt::format("{}##{}", tr(lang, key), id); }

// A name outside the table has no "fx." text and shows empty.
const char* effect_label(Lang lang, std::string_view name) { return tr(lang, fmt::format("fx.{}", name)); }

void fx_combo_items_ui(bool& changed, std::string& name, Lang lang) {
    for (std::string_view effect : kEffects) {
        // The name's bytes form the pushed id, so each entry is distinct without relying on its
        // translated text.
        ImGui::PushID(effect.data(), effect.data() + effect.size());
        bool current = name == effect;
        if (ui_selectable_text(effect_label(lang, effect), current) && !current) {
            name = std::string(effect);
            changed = true;
        }
        ImGui::PopID();
    }
}

void fx_drop_down(Lang lang, const char* key, const char* id, bool& changed, std::string& name) {
    if (!ui_begin_combo_face(label(lang, key, id).c_str(), effect_label(lang, name))) return;
    fx_combo_items_ui(changed, name, lang);
    ImGui::EndCombo();
}

// Locks LiveState only for the request and stamps it with the current steady-clock time.
void request_preview(SharedLiveState& live, bool won) {
    request_fx_preview(*live->lock(), won, std::chrono::steady_clock::now());
}

}  // namespace

void result_fx_block_ui(EditorFrame& editor) {
    const Lang lang = editor.lang;
    // Edits a clone of this element; element_block stores and saves it only when the lambda
    // returns true.
    element_block(editor, [&](ElementSettings& element) {
        bool changed = false;
        fx_drop_down(lang, "edit.fx_win", "fx_win", changed, element.fx_win);
        fx_drop_down(lang, "edit.fx_loss", "fx_loss", changed, element.fx_loss);
        // The effect duration lives in the element's item_ms field, clamped to 500 to 10000 ms.
        changed |= ui_slider_u32(label(lang, "edit.fx_ms", "fx_ms").c_str(), element.item_ms, 500, 10000);
        ui_text(tr(lang, "edit.caption"));
        // The win and loss captions are content and content_alt; while a field is empty it shows
        // the translated "ov.victory" or "ov.defeat" text as its hint.
        changed |= ui_text_field_hint("##caption_win", tr(lang, "ov.victory"), element.content);
        changed |= ui_text_field_hint("##caption_loss", tr(lang, "ov.defeat"), element.content_alt);
        // Drawn on the clone with no settings lock held: the buttons lock LiveState.
        result_fx_rows_ui(lang, editor.live);
        return changed;
    });
}

void result_fx_rows_ui(Lang lang, SharedLiveState& live) {
    ImGui::AlignTextToFramePadding();
    ui_text(tr(lang, "edit.fx_test"));
    ImGui::SameLine();
    // The preview buttons never touch the settings, so pressing them never marks the element
    // changed.
    if (ui_button(label(lang, "res.win", "preview_win").c_str())) request_preview(live, true);
    ImGui::SameLine();
    if (ui_button(label(lang, "res.loss", "preview_loss").c_str())) request_preview(live, false);
}

// Saves by itself rather than through element_block, because the hour is a field of AppSettings,
// not of an element.
bool day_start_row_ui(Lang lang, std::uint32_t& hour, Shared<AppSettings>& settings, SettingsKeeper& store) {
    ImGui::AlignTextToFramePadding();
    ui_text(tr(lang, "app.day_start"));
    ImGui::SameLine();
    // An unmoved slider means no save and false.
    if (!ui_slider_hour("##day_start_hour", hour)) return false;
    edit_settings_and_save(*settings, store, [&](AppSettings& edited) {
        edited.day_start_hour = hour;
        return true;
    });
    return true;
}

void form_block_ui(EditorFrame& editor) {
    // Works on a copy of the hour; the row writes it back and saves on its own, so its return
    // value is not needed here.
    std::uint32_t hour = editor.settings->lock()->day_start_hour;
    day_start_row_ui(editor.lang, hour, editor.settings, editor.store);
    ui_weak_text(tr(editor.lang, "app.day_start_tip"));
}

}  // namespace tarvo
