// The texts of the history grid's cells, each a pure function of one stored
// row (and its lineup) and the interface language, so that the grid computes
// them only for the rows it lays out.
#pragma once

#include <string>
#include <string_view>

#include <imgui.h>

#include "games/history_queries.h"
#include "gui/translations/lang.h"

namespace tarvo {

// The two sides of a match: the user's team and everyone else.
struct HistorySides {
    std::string mine;
    std::string others;
};

struct ResultCell {
    const char* text;
    ImU32 color;
};

// A lineup player's name; an empty name reads as the computer.
std::string player_display_name(Lang lang, const GamePlayerRow& player);

// With a lineup holding the row's `my_tag` (ASCII case ignored): that
// player's team, then the other teams, each name as displayed. With a lineup
// that does not: every stored name on the first side, nothing on the second.
// Without a lineup: the row's `my_tag` and `opponent`.
HistorySides history_row_sides_text(Lang lang, const Lineups& lineups, const GameRow& row);

// "m:ss" of a finished match (minutes unbounded; a match that ended before it
// started reads 0:00), else the running text.
std::string history_length_text(Lang lang, const GameRow& row);

// The result by its exact stored text; any other text, or none, is unresolved.
ResultCell history_result_cell(Lang lang, const GameRow& row);

// "W3Champions" for the ladder's realm, Battle.net for every other value.
const char* history_where_text(Lang lang, const GameRow& row);

// An empty side shows as an em dash.
std::string_view side_cell_text(std::string_view side);

}  // namespace tarvo
