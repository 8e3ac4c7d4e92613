// The main panel's block of the match running now: where the data comes from,
// map, mode, clock, one line per player and the win chance.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gui/gui_app.h"
#include "mem/watch/player_row.h"
#include "state/live_state.h"

namespace tarvo {

// What the block shows, taken in one hold of the LiveState lock so that the
// rows, the win chance and the user's row agree.
struct LiveBlock {
    bool in_game = false;  // either source reports a match
    const char* source_key = "app.source_none";
    std::string reader_status;
    std::string map_name;
    std::string mode;
    std::uint32_t clock_ms = 0;
    std::vector<PlayerRow> rows;  // from the observer slots while they report a match, else the memory lineup
    std::optional<double> win_chance;
};

// The caller holds the lock.
LiveBlock live_block_of(const LiveState& state);

// Draws the block from a copy taken under the lock (released before drawing).
// Returns whether some row is the user's; a "this is me" click sets `chosen`.
bool live_match_ui(GuiApp& app, Lang lang, std::optional<std::string>& chosen);

}  // namespace tarvo
