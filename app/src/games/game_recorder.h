// Recording matches from the rosters the match tracker polls: when a match
// starts, when the user has left it for good, and how it ended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "games/history_records.h"

namespace tarvo {

// The recording state between polls; owned by the game-watch thread alone.
struct GameRecorder {
    bool leave_pending = false;  // the user was seen absent while a match was open
    int64_t leave_since = 0;     // history time of the first absent poll
    std::string db_path;
    int64_t open_id = 0;                    // meaningful only while roster_key is held
    std::optional<std::string> roster_key;  // none: no match is open
    Realm realm = Realm::unknown;           // best realm seen for the open match
    GameOutcome outcome = GameOutcome::undecided;
};

// Absent polls for this many seconds (on the whole-second clock) end a match.
inline constexpr int64_t kLeaveGraceSeconds = 3;

// The roster's names sorted by their bytes and joined with "|": two polls
// belong to the same match exactly when their keys are equal.
std::string roster_key(const std::vector<RosterPlayer>& roster);

// One recording step; returns the id of the match this step finished, if it
// finished one (a finish whose update did not reach the row is not reported).
std::optional<int64_t> game_record_roster(GameRecorder& recorder, bool in_match, const std::string& tag,
                                          const std::vector<RosterPlayer>& roster, const std::string& mode,
                                          int64_t now, Realm realm);

// Closes the open match at `now`. The recorder is cleared in every case; the
// id is returned only when the row was really finished.
std::optional<int64_t> game_finish(GameRecorder& recorder, int64_t now);

// win when only the user's side is still present, loss when only the other
// sides are, undecided otherwise (also without the user or without opponents).
GameOutcome outcome_from_roster(const std::vector<RosterPlayer>& roster, const std::string& tag);

}  // namespace tarvo
