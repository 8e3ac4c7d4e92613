/*
 * Lays out the main panel in a fixed top-to-bottom order and saves each edit in the frame it
 * happens. presets_section and the elements list edit the selected preset through
 * edit_settings_and_save. The battle tag is saved through save_battle_tag, either from a "this is
 * me" click or from the tag field. The live block's result feeds the tag status line.
 */
#include "gui/main_panel.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "common/text.h"
#include "gui/elements_ui.h"
#include "gui/feed_ui.h"
#include "gui/language_ui.h"
#include "gui/live_match_ui.h"
#include "gui/players_ui.h"
#include "gui/presets_ui.h"
#include "gui/store_status_ui.h"
#include "gui/translations/translations.h"
#include "gui/widgets.h"
#include "gui/fonts/window_fonts.h"
#include "settings/settings_keeper.h"

namespace tarvo {

namespace {

// The presets row and the selected port under one hold of the settings lock;
// a selection the row moves closes the editor.
std::uint16_t presets_section(GuiApp& app, Lang lang) {
    std::size_t before = 0;
    std::uint16_t port = 0;
    edit_settings_and_save(*app.app_settings, *app.settings_keeper, [&](AppSettings& settings) {
        // A selection left past the end, for example after a preset was removed, is pulled back to
        // the last preset before the row draws.
        app.selected_preset = std::min(app.selected_preset, settings.presets.size() - 1);
        before = app.selected_preset;
        bool presets_changed = presets_row_ui(lang, settings, app.selected_preset);
        port = settings.presets[app.selected_preset].port;
        return presets_changed;
    });
    // Comparing with the index from before the row catches any move the presets row made, so the
    // editor does not stay open on another preset's element.
    if (app.selected_preset != before) app.editor_element.reset();
    return port;
}

}  // namespace

void main_window_ui(GuiApp& app) {
    Lang lang = current_language(app);

    ImGui::PushFont(window_font(FontSize::pt24));
    ui_colored_text("tarvo", kAccentColor);
    ImGui::PopFont();
    store_status_ui(app);

    std::uint16_t port = presets_section(app, lang);
    overlay_url_row_ui(port, lang, app);
    ImGui::Separator();

    std::optional<std::string> chosen;
    bool tag_found = live_match_ui(app, lang, chosen);
    if (chosen) {
        app.tag_text = *chosen;
        save_battle_tag(*app.settings_keeper, app.tag_text);
    }
    ImGui::Separator();

    tag_row_ui(lang, *app.settings_keeper, app.tag_text);
    ui_weak_text(tag_status_text(lang, app.tag_text, tag_found));
    ImGui::Separator();

    MetaFeed feed = app.live->lock()->update_feed;
    update_feed_ui(lang, feed);
    ImGui::Separator();

    ui_text(tr(lang, "app.elements_title"));
    ElementMap elements;
    {
        auto settings = app.app_settings->lock();
        // The elements are copied out so the list below is drawn and edited without the settings
        // lock; an edit is written back under a fresh hold.
        elements = settings->presets[app.selected_preset].elements;
    }
    language_row_ui(lang, app.app_settings, *app.settings_keeper);
    observer_mode_row_ui(app.app_settings, *app.settings_keeper, lang);
    ImGui::Separator();

    std::optional<std::string> to_edit;
    bool elements_changed = elements_list_ui(lang, elements, to_edit);
    // The edited copy replaces the preset's elements only when the list reports a change, at the
    // index selected earlier in this frame.
    if (elements_changed) {
        edit_settings_and_save(*app.app_settings, *app.settings_keeper, [&](AppSettings& settings) {
            settings.presets[app.selected_preset].elements = std::move(elements);
            return true;
        });
    }
    if (to_edit) app.editor_element = std::move(to_edit);
}

bool observer_mode_row_ui(const Shared<AppSettings>& settings, SettingsKeeper& store, Lang lang) {
    // Reads the option into a local under a short lock, so the check box is not drawn while the
    // lock is held.
    bool observer_mode = settings->lock()->observer_mode;
    std::string label = std::string(tr(lang, "app.observer_mode")) + "##observer_mode";
    bool changed = ui_checkbox(label.c_str(), &observer_mode);
    ui_hover_text(tr(lang, "app.observer_mode.hint"));
    if (!changed) return false;
    edit_settings_and_save(*settings, store, [&](AppSettings& edited) {
        edited.observer_mode = observer_mode;
        return true;
    });
    return true;
}

}  // namespace tarvo
