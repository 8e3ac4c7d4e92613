// The match history window: three filter texts and the platform over the
// local store, and the grid of the matches found, newest first. The window
// only reads: its rows change only through `history_page`, run by the frame
// step after the window in a frame whose filters changed. No lock is taken;
// everything drawn lives in the window record.
#pragma once

#include "games/history_queries.h"
#include "gui/gui_app.h"
#include "gui/translations/lang.h"

namespace tarvo {

// Player, from and to; true when a text changed (per keystroke).
bool history_filters_ui(Lang lang, HistoryView& view);

// The platform radio buttons and the clear button; true when either was used.
bool history_platform_filter_ui(Lang lang, HistoryView& view);

// The grid of the view's rows: a strong header row, then only the rows in
// sight. Every cell is outside text and drawn as it is.
void history_view(Lang lang, const HistoryView& view);

// The window's body; raises `history_refresh` when a filter changed.
void history_window_ui(Lang lang, bool& history_refresh, GuiApp& app);

// The frame's history step: while `history_open`, the window (its close
// button clears the flag), then at most one page load, when a filter changed.
void history_window_step(GuiApp& app);

}  // namespace tarvo
