/*
 * Draws and interprets the player lines and the battle-tag field. Each relies on one
 * case-insensitive comparison of a row's name with the trimmed tag text.
 */
#include "gui/players_ui.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "common/text.h"
#include "gui/fonts/glyph_demand.h"
#include "gui/translations/translations.h"
#include "gui/widgets.h"

namespace tarvo {

bool is_user_row(const PlayerRow& row, std::string_view tag_text) {
    return ascii_equal_ignore_case(row.name, trim_white_space(tag_text));
}

std::string player_line_text(const PlayerRow& row) {
    // team is stored from zero and shown from one, so team 0 reads "[team 1]".
    return fmt::format("   • [team {}] {}  ({}){}", row.team + 1, row.name, row.race, row.is_ai ? "  AI" : "");
}

void players_list_ui(const PlayerRow& row, const std::string& tag_text, Lang lang, std::optional<std::string>& chosen) {
    std::string line = player_line_text(row);
    if (is_user_row(row, tag_text)) {
        ui_strong_text(line);
        return;
    }
    ui_text(line);
    ImGui::SameLine();
    // Only rows other than the user's get the button; a click reports the row's name through
    // chosen for the caller to store.
    if (ui_small_button(tr(lang, "app.this_is_me"))) chosen = row.name;
}

bool tag_row_ui(Lang lang, SettingsKeeper& store, std::string& tag_text) {
    ImGui::AlignTextToFramePadding();
    ui_text(tr(lang, "app.tag_label"));
    ImGui::SameLine();
    note_drawn_text(tag_text);
    if (!ImGui::InputText("##tag", &tag_text)) return false;
    // InputText returns true on each edit, so the tag is saved on every keystroke.
    save_battle_tag(store, tag_text);
    return true;
}

std::string tag_status_text(Lang lang, std::string_view tag_text, bool tag_found) {
    std::string_view tag = trim_white_space(tag_text);
    // A blank or space-only tag shows the hint before the found check, so tag_found is ignored
    // then.
    if (tag.empty()) return tr(lang, "app.tag_hint");
    if (!tag_found) return tr(lang, "app.tag_missing");
    return fmt::format("✔ {} {}", tag, tr(lang, "app.tag_ok"));
}

}  // namespace tarvo
