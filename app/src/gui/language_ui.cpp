/*
 * Draws the two ways of picking the interface language and saves a choice at once through
 * edit_settings_and_save. Its callback sets the language and returns true to ask for the save. The
 * first-run picker centres the product name, a button for each language at a shared width, a hint
 * and the store's status. The row form wraps a combo whose entries come from
 * language_combo_items_ui.
 */
#include "gui/language_ui.h"

#include <algorithm>

#include <fmt/format.h>

#include "gui/store_status_ui.h"
#include "gui/translations/translations.h"
#include "gui/widgets.h"
#include "gui/fonts/window_fonts.h"
#include "gui/window_scale.h"
#include "settings/settings_keeper.h"

namespace tarvo {

namespace {

void store_language(const Shared<AppSettings>& settings, SettingsKeeper& store, Lang lang) {
    edit_settings_and_save(*settings, store, [&](AppSettings& edited) {
        edited.language = lang;
        return true;
    });
}

// Moves the cursor so that an item of this width sits in the middle of the panel.
void centre_next(float width) {
    // When the item is wider than the panel, free is not positive and the cursor stays put, so the
    // item starts at the left edge.
    float free = ImGui::GetContentRegionAvail().x - width;
    if (free > 0) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + free / 2);
}

}  // namespace

void language_picker_ui(GuiApp& app) {
    ImGui::PushFont(window_font(FontSize::pt28));
    centre_next(ImGui::CalcTextSize("tarvo").x);
    ui_colored_text("tarvo", kAccentColor);
    ImGui::PopFont();
    ui_space(24);

    ImGui::PushFont(window_font(FontSize::pt18));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, points(ImVec2(16, 8)));
    // The labels are built first so every button can take the widest label's width. Each label
    // pairs the language's own name with its pick text in that same language.
    std::string labels[LANG_COUNT];
    float width = 0;
    for (Lang lang : ALL_LANGS) {
        labels[lang_index(lang)] = fmt::format("{}  —  {}", lang_native_name(lang), tr(lang, "lang.pick"));
        width = std::max(width, button_width(labels[lang_index(lang)]));
    }
    for (Lang lang : ALL_LANGS) {
        centre_next(width);
        if (ui_button(labels[lang_index(lang)].c_str(), ImVec2(width, 0))) {
            store_language(app.app_settings, *app.settings_keeper, lang);
            // Clearing first_run hands the panel on; the remaining buttons and the hint are still
            // drawn in this frame.
            app.first_run = false;
        }
        ui_space(6);
    }
    ImGui::PopStyleVar();
    ImGui::PopFont();

    ui_space(12);
    const char* hint = tr(current_language(app), "lang.change_hint");
    centre_next(ImGui::CalcTextSize(hint).x);
    ui_weak_text(hint);

    std::string status = store_status_line(*app.settings_keeper);
    if (!status.empty()) {
        ui_space(12);
        centre_next(ImGui::CalcTextSize(status.c_str()).x);
        ui_colored_text(status, kStoreWarningColor);
    }
}

bool language_row_ui(Lang current, const Shared<AppSettings>& settings, SettingsKeeper& store) {
    ImGui::AlignTextToFramePadding();
    ui_text(tr(current, "app.language"));
    ImGui::SameLine();
    // picked starts as current, so a closed combo or a click on the current entry returns false
    // without saving.
    Lang picked = current;
    ImGui::SetNextItemWidth(points(160));
    if (ui_begin_combo("##language", lang_native_name(current))) {
        language_combo_items_ui(picked);
        ImGui::EndCombo();
    }
    if (picked == current) return false;
    store_language(settings, store, picked);
    return true;
}

bool language_combo_items_ui(Lang& lang) {
    bool changed = false;
    for (Lang entry : ALL_LANGS) {
        if (ui_selectable(lang_native_name(entry), entry == lang) && entry != lang) {
            lang = entry;
            changed = true;
        }
    }
    return changed;
}

}  // namespace tarvo
