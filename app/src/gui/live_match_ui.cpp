/*
 * Builds the live-match block from LiveState under a single lock hold and draws it after the lock
 * is released. live_block_of chooses between the shm snapshot's observer slots and the game-memory
 * lineup. live_match_ui prints the summary, a line for each player row and the win chance.
 */
#include "gui/live_match_ui.h"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "gui/players_ui.h"
#include "gui/translations/translations.h"
#include "gui/widgets.h"
#include "mem/mod/player_slots.h"
#include "mem/watch/live_queries.h"
#include "mem/watch/player_rows.h"

namespace tarvo {

LiveBlock live_block_of(const LiveState& state) {
    const ShmSnapshot& shm = state.shm_snapshot;
    const GameSnapshot& game = state.game_snapshot;
    // The observer slots are used only when the shm snapshot is in a game and has slots. Otherwise
    // the rows come from the memory lineup, even if shm reports a game.
    bool observer_match = shm.in_game && !shm.slots.empty();
    LiveBlock block;
    block.in_game = shm.in_game || game.in_game;
    block.source_key = observer_match ? "app.source_observer" : game.in_game ? "app.source_memory" : "app.source_none";
    block.reader_status = state.reader_status;
    if (block.in_game) {
        block.map_name = shm.map_name;
        block.mode = match_format(game.players);
        // A zero shm clock falls back to the game clock, and a missing game clock falls back to 0.
        // For example, shm in game with clock 0 and a game clock of 5000 shows 5000ms.
        block.clock_ms = shm.in_game && shm.clock_ms != 0 ? shm.clock_ms : game.clock_ms.value_or(0);
    }
    block.rows = observer_match ? player_rows_from_shm(state) : player_rows_from_lineup(state);
    block.win_chance = win_probability_of_rows(state, block.rows);
    return block;
}

bool live_match_ui(GuiApp& app, Lang lang, std::optional<std::string>& chosen) {
    // The lock guard is a temporary, so it is released at the end of this statement, before
    // anything is drawn.
    LiveBlock block = live_block_of(*app.live->lock());
    ui_text(fmt::format("{}: {}   ({}: {})", tr(lang, "app.in_game"), block.in_game ? "true" : "false",
                        tr(lang, "app.source"), tr(lang, block.source_key)));
    if (!block.reader_status.empty()) ui_weak_text(block.reader_status);
    if (block.in_game) {
        ui_text(fmt::format("{}: {}   {}: {}   {}: {}ms   {}: {}", tr(lang, "app.map"), block.map_name,
                            tr(lang, "app.mode"), block.mode, tr(lang, "app.clock"), block.clock_ms,
                            tr(lang, "app.players"), block.rows.size()));
        for (std::size_t i = 0; i < block.rows.size(); ++i) {
            // Names can repeat across rows, so the index scopes each row's "this is me" button ID.
            ImGui::PushID(static_cast<int>(i));
            players_list_ui(block.rows[i], app.tag_text, lang, chosen);
            ImGui::PopID();
        }
    }
    if (block.win_chance) ui_text(fmt::format("{}: {:.1f}%", tr(lang, "app.win_probability"), *block.win_chance * 100));
    // The test is is_user_row, the same one that picks the strong line in players_list_ui.
    return std::any_of(block.rows.begin(), block.rows.end(),
                       [&](const PlayerRow& row) { return is_user_row(row, app.tag_text); });
}

}  // namespace tarvo
