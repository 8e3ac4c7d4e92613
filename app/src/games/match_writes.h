// The two writes that record a match, each on a connection of its own: the
// match's row with its lineup, and its end. A write that does not land says
// why, and whether it may land later (a full disk, a lock held elsewhere) or
// never will (a missing folder, a file that is not a database, a statement
// the store refuses): store_failure judges it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "games/history_records.h"
#include "settings/database.h"

namespace tarvo {

// A new match as its row is inserted, with its lineup.
struct MatchRow {
    int64_t started_at = 0;
    std::string my_tag;
    uint32_t my_race = 0;
    std::string opponent;
    uint32_t opponent_race = 0;
    std::string mode;
    std::vector<RosterPlayer> lineup;
};

// How a match ended, as its row is finished.
struct MatchEnd {
    int64_t ended_at = 0;
    std::string result;
    Realm realm = Realm::unknown;
};

struct WriteOutcome {
    std::optional<StoreFailure> failure;  // none: the write landed
    // An insert: the new match's id. A finish: the row's id when a row was
    // finished, 0 when there is no such row (it was deleted meanwhile).
    int64_t id = 0;
};

// The row and its lineup in one transaction, so that a process killed half-way
// never leaves a match with part of its lineup. With `end` the row is written
// finished (a match that ended before its row could be written). A lineup
// entry that the store refuses is skipped; a failure that may pass fails the
// whole write.
WriteOutcome insert_match(const std::string& path, const MatchRow& row, const std::optional<MatchEnd>& end,
                          std::chrono::milliseconds busy_timeout);

// Sets ended_at, result and realm of the row `id`.
WriteOutcome finish_match_row(const std::string& path, int64_t id, const MatchEnd& end,
                              std::chrono::milliseconds busy_timeout);

}  // namespace tarvo
