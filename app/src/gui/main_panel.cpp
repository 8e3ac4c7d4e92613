#include "gui/main_panel.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "common/text.h"
#include "gui/feed_ui.h"
#include "gui/language_ui.h"
#include "gui/players_ui.h"
#include "gui/translations/translations.h"
#include "gui/widgets.h"
#include "gui/window_fonts.h"
#include "mem/mod/player_slots.h"
#include "mem/watch/live_queries.h"
#include "mem/watch/player_rows.h"
#include "settings/database.h"
#include "settings/settings_store.h"

namespace tarvo {

namespace {

// Clamps the selection and reads its port under one hold of the settings lock.
// The presets row will sit inside this hold; a selection it moves closes the editor.
std::uint16_t presets_section(GuiApp& app) {
    auto settings = app.app_settings->lock();
    app.selected_preset = std::min(app.selected_preset, settings->presets.size() - 1);
    std::size_t before = app.selected_preset;
    bool presets_changed = false;
    if (presets_changed) settings_save(*settings, app.db_path);
    std::uint16_t port = settings->presets[app.selected_preset].port;
    if (app.selected_preset != before) app.editor_element.reset();
    return port;
}

// The match running now, under one hold of the LiveState lock: the rows, the
// win chance and the tag-found flag agree. Returns the tag-found flag.
bool live_match_block(GuiApp& app, Lang lang, std::optional<std::string>& chosen) {
    auto state = app.live->lock();
    const ShmSnapshot& shm = state->shm_snapshot;
    const GameSnapshot& game = state->game_snapshot;
    bool observer_match = shm.in_game && !shm.slots.empty();
    std::vector<PlayerRow> rows = observer_match ? player_rows_from_shm(*state) : player_rows_from_lineup(*state);
    const char* source = observer_match ? "app.source_observer" : game.in_game ? "app.source_memory" : "app.source_none";

    ui_text(fmt::format("{}: {}   ({}: {})", tr(lang, "app.in_game"), shm.in_game || game.in_game ? "true" : "false",
                        tr(lang, "app.source"), tr(lang, source)));
    if (!state->reader_status.empty()) ui_weak_text(state->reader_status);
    if (shm.in_game || game.in_game) {
        std::uint32_t clock = shm.in_game && shm.clock_ms != 0 ? shm.clock_ms : game.clock_ms.value_or(0);
        ui_text(fmt::format("{}: {}   {}: {}   {}: {}ms   {}: {}", tr(lang, "app.map"), shm.map_name,
                            tr(lang, "app.mode"), match_format(game.players), tr(lang, "app.clock"), clock,
                            tr(lang, "app.players"), rows.size()));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            players_list_ui(rows[i], app.tag_text, lang, chosen);
            ImGui::PopID();
        }
    }
    if (std::optional<double> chance = win_probability_of_rows(*state, rows)) {
        ui_text(fmt::format("{}: {:.1f}%", tr(lang, "app.win_probability"), *chance * 100));
    }
    return std::any_of(rows.begin(), rows.end(), [&](const PlayerRow& row) { return is_user_row(row, app.tag_text); });
}

}  // namespace

void main_window_ui(GuiApp& app) {
    Lang lang = current_language(app);

    ImGui::PushFont(window_font(FontSize::px24));
    ui_colored_text("tarvo", kAccentColor);
    ImGui::PopFont();

    std::uint16_t port = presets_section(app);
    (void)port;  // for the overlay address row, which comes with the presets row
    ImGui::Separator();

    std::optional<std::string> chosen;
    bool tag_found = live_match_block(app, lang, chosen);
    if (chosen) {
        app.tag_text = *chosen;
        profile_save(app.db_path, app.tag_text);
    }
    ImGui::Separator();

    tag_row_ui(lang, app.db_path, app.tag_text);
    ui_weak_text(tag_status_text(lang, app.tag_text, tag_found));
    ImGui::Separator();

    MetaFeed feed = app.live->lock()->update_feed;
    update_feed_ui(lang, feed);
    ImGui::Separator();

    ui_text(tr(lang, "app.elements_title"));
    ElementMap elements;
    {
        auto settings = app.app_settings->lock();
        elements = settings->presets[app.selected_preset].elements;
    }
    language_row_ui(lang, app.app_settings, app.db_path);
    observer_mode_row_ui(app.app_settings, app.db_path, lang);
    ImGui::Separator();

    // The elements list edits the copy here and names the element to edit.
    bool elements_changed = false;
    std::optional<std::string> to_edit;
    if (elements_changed) {
        auto settings = app.app_settings->lock();
        settings->presets[app.selected_preset].elements = std::move(elements);
        settings_save(*settings, app.db_path);
    }
    if (to_edit) app.editor_element = std::move(to_edit);
}

bool observer_mode_row_ui(const Shared<AppSettings>& settings, const std::string& db_path, Lang lang) {
    bool observer_mode = settings->lock()->observer_mode;
    std::string label = std::string(tr(lang, "app.observer_mode")) + "##observer_mode";
    bool changed = ui_checkbox(label.c_str(), &observer_mode);
    ui_hover_text(tr(lang, "app.observer_mode.hint"));
    if (!changed) return false;
    auto locked = settings->lock();
    locked->observer_mode = observer_mode;
    settings_save(*locked, db_path);
    return true;
}

}  // namespace tarvo
