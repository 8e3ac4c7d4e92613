// Changes to recorded matches after the fact: closing rows a previous run left
// open, results and ratings from the ladder, and deletion. Each waits at most
// `busy_timeout` in all for a lock held elsewhere: kShortBusyTimeout on a
// thread that must keep its pace.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "games/history_records.h"
#include "settings/database.h"

namespace tarvo {

// Closes every open row with ended_at = started_at and result "unknown";
// the number of rows changed, 0 on any failure.
int64_t games_close_unfinished(const std::string& path, std::chrono::milliseconds busy_timeout);

// Stores a ladder result (win, loss or draw) and the ladder's match id; none
// when it landed, else why not and whether that may pass.
std::optional<StoreFailure> game_set_result_and_match(const std::string& path, int64_t id, GameOutcome outcome,
                                                      const std::string& match_id,
                                                      std::chrono::milliseconds busy_timeout);

// Stores the ladder's rating and rating change of the match; none when it
// landed, else why not.
std::optional<StoreFailure> game_set_mmr(const std::string& path, int64_t id, double mmr, double gain,
                                         std::chrono::milliseconds busy_timeout);

// What a deletion did.
struct MatchDeletion {
    bool deleted = false;                 // a `games` row was removed
    std::optional<StoreFailure> failure;  // why the row could not be removed
};

// Removes the match and its lineup.
MatchDeletion game_delete(const std::string& path, int64_t id, std::chrono::milliseconds busy_timeout);

}  // namespace tarvo
