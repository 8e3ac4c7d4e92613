/*
 * Turns one stored match row, plus its lineup when one is stored, into the texts and colours of
 * the history grid's cells. The sides are found by locating the user's tag in the lineup and
 * splitting players by that player's team, falling back to the row's own tag and opponent fields.
 * Each other cell reads one field of the row.
 */
#include "gui/history_cells.h"

#include <algorithm>

#include <fmt/format.h>

#include "common/arithmetic.h"
#include "common/text.h"
#include "gui/translations/translations.h"

namespace tarvo {

namespace {

std::string join_names(Lang lang, const std::vector<GamePlayerRow>& players, bool mine, uint32_t team) {
    std::string out;
    for (const GamePlayerRow& player : players) {
        // Keeps a player only when being on `team` matches `mine`: with mine true only the user's
        // team, with mine false every other team, so the two calls split the lineup between them.
        if ((player.team == team) != mine) continue;
        if (!out.empty()) out += ", ";
        out += player_display_name(lang, player);
    }
    return out;
}

}  // namespace

std::string player_display_name(Lang lang, const GamePlayerRow& player) {
    return player.name.empty() ? std::string(tr(lang, "ov.computer")) : player.name;
}

HistorySides history_row_sides_text(Lang lang, const Lineups& lineups, const GameRow& row) {
    auto lineup = lineups.find(row.id);
    if (lineup == lineups.end() || lineup->second.empty()) return {row.my_tag, row.opponent};
    const std::vector<GamePlayerRow>& players = lineup->second;
    for (const GamePlayerRow& player : players) {
        // The first case-insensitive match of the tag decides the team; a later player with the
        // same name is not looked at.
        if (!ascii_equal_ignore_case(player.name, row.my_tag)) continue;
        return {join_names(lang, players, true, player.team), join_names(lang, players, false, player.team)};
    }
    // The user is not in the lineup: nobody's side is known.
    HistorySides sides;
    for (std::size_t i = 0; i < players.size(); ++i) {
        if (i > 0) sides.mine += ", ";
        sides.mine += players[i].name;
    }
    return sides;
}

std::string history_length_text(Lang lang, const GameRow& row) {
    if (!row.ended_at) return tr(lang, "history.running");
    // A clock set back can store an end before the start; such a match lasted
    // no time at all rather than a negative one.
    int64_t seconds = std::max<int64_t>(saturating_sub(*row.ended_at, row.started_at), 0);
    return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
}

ResultCell history_result_cell(Lang lang, const GameRow& row) {
    std::string_view result = row.result ? std::string_view(*row.result) : std::string_view();
    if (result == "win") return {tr(lang, "res.win"), IM_COL32(120, 220, 130, 255)};
    if (result == "loss") return {tr(lang, "res.loss"), IM_COL32(240, 120, 120, 255)};
    if (result == "draw") return {tr(lang, "res.draw"), IM_COL32(230, 200, 120, 255)};
    return {tr(lang, "res.unknown"), IM_COL32(160, 160, 160, 255)};
}

const char* history_where_text(Lang lang, const GameRow& row) {
    if (row.realm && *row.realm == "w3champions") return "W3Champions";
    return tr(lang, "history.bnet");
}

std::string_view side_cell_text(std::string_view side) { return side.empty() ? std::string_view("—") : side; }

}  // namespace tarvo
