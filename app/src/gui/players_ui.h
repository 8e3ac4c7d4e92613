// The battle-tag field, its status line and the lines of the current match's
// players, each of which can set the tag ("this is me").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "gui/translations/lang.h"
#include "mem/watch/player_row.h"
#include "settings/settings_keeper.h"

namespace tarvo {

// The row is the user's: its name has the trimmed tag's byte length and equals
// it ignoring ASCII letter case (other letters must match exactly).
bool is_user_row(const PlayerRow& row, std::string_view tag_text);

// "   • [team {}] {}  ({}){}": team number plus one, name, race, "  AI" for a computer.
std::string player_line_text(const PlayerRow& row);

// One player's line, strong for the user; the others get a "this is me"
// button whose click sets `chosen` to the row's name. The caller holds the
// LiveState lock and scopes the button's id per row.
void players_list_ui(const PlayerRow& row, const std::string& tag_text, Lang lang, std::optional<std::string>& chosen);

// Label and field; each change saves the profile with the text as typed.
// True when it changed.
bool tag_row_ui(Lang lang, SettingsKeeper& store, std::string& tag_text);

// The weak line under the tag row: the hint for an empty tag, the "missing"
// text when no player matches, else "✔ " with the trimmed tag and the "ok" text.
std::string tag_status_text(Lang lang, std::string_view tag_text, bool tag_found);

}  // namespace tarvo
