// Changes to recorded matches after the fact: closing rows a previous run left
// open, results and ratings from the ladder, and deletion.
#pragma once

#include <cstdint>
#include <string>

#include "games/history_records.h"

namespace tarvo {

// Closes every open row with ended_at = started_at and result "unknown";
// the number of rows changed, 0 on any failure.
int64_t games_close_unfinished(const std::string& path);

// Stores a ladder result (win, loss or draw) and the ladder's match id.
void game_set_result_and_match(const std::string& path, int64_t id, GameOutcome outcome, const std::string& match_id);

// Stores the ladder's rating and rating change of the match.
void game_set_mmr(const std::string& path, int64_t id, double mmr, double gain);

// Removes the match and its lineup; true when a `games` row was removed.
bool game_delete(const std::string& path, int64_t id);

}  // namespace tarvo
