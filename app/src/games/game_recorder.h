// Recording matches from the rosters the match tracker polls: when a match
// starts, when the user has left it for good, and how it ended.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "common/program_end.h"
#include "games/history_records.h"
#include "games/match_writes.h"
#include "settings/database.h"

namespace tarvo {

// A write of the history that the store did not take yet (a full disk, a lock
// held elsewhere), kept in memory in the order of the matches. A match whose
// row could not be written keeps its end here too once it ended, so that it
// is written whole.
struct UnwrittenMatch {
    uint64_t serial = 0;           // the recorder's number of the match (GameRecorder::open_serial)
    int64_t game_id = 0;           // the stored row the end is for; 0 while the row itself waits here
    std::string opponent;          // the match's first opponent, for the line that names what is lost
    std::optional<MatchRow> row;   // the row and lineup still to insert
    std::optional<MatchEnd> end;   // how the match ended, once it did
};

// A kept write as a line names it: "the match started at ... against ..."
// while its row waits, else "the end of match <id>".
std::string unwritten_match_text(const UnwrittenMatch& match);

// At most this many matches wait for the store; past that a new one is not
// recorded, and a line says which.
inline constexpr std::size_t kUnwrittenLimit = 300;

// The recording state between polls; owned by the game-watch thread alone.
struct GameRecorder {
    bool leave_pending = false;  // the user was seen absent while a match was open
    int64_t leave_since = 0;     // history time of the first absent poll
    std::string db_path;
    int64_t open_id = 0;                    // meaningful only while roster_key is held; 0 while its row is unwritten
    std::string open_opponent;              // the open match's first opponent
    std::optional<std::string> roster_key;  // none: no match is open
    Realm realm = Realm::unknown;           // best realm seen for the open match
    GameOutcome outcome = GameOutcome::undecided;
    uint64_t open_serial = 0;  // the number of the match opened last: 1 for the recorder's first
    std::deque<UnwrittenMatch> unwritten;  // oldest first
    bool outage_said = false;              // writes are being kept, and a line said so
    bool stored_in_outage = false;         // a kept write landed since then
    bool dropped_in_outage = false;        // a kept write was dropped for good since then
};

// A finished match whose row landed, with the recorder's number of it.
struct FinishedMatch {
    int64_t id = 0;
    uint64_t serial = 0;
    bool operator==(const FinishedMatch&) const = default;
};

// Absent polls for this many seconds (on the whole-second clock) end a match.
inline constexpr int64_t kLeaveGraceSeconds = 3;

// The roster's names sorted by their bytes and joined with "|": two polls
// belong to the same match exactly when their keys are equal.
std::string roster_key(const std::vector<RosterPlayer>& roster);

// One recording step; returns the id of the match this step finished, if it
// finished one (a finish whose update did not reach the row is not reported).
// A start or an end that the store does not take, for a reason that may
// pass, is kept in `unwritten` (and so is every later one, to keep their
// order) until game_write_unwritten writes it; the match is tracked as if it
// had been written. A match whose start the store refuses for good is open
// all the same but not recorded: one line says so, and its later polls and
// its end write nothing (the next match tries the store again). Each write
// waits kShortBusyTimeout at most for a lock held elsewhere: the game-watch
// cycle keeps its pace.
std::optional<int64_t> game_record_roster(GameRecorder& recorder, bool in_match, const std::string& tag,
                                          const std::vector<RosterPlayer>& roster, const std::string& mode,
                                          int64_t now, Realm realm);

// Closes the open match at `now`. The recorder is cleared in every case; the
// id is returned only when the row was really finished now (an end that is
// kept is reported by game_write_unwritten once it lands).
std::optional<int64_t> game_finish(GameRecorder& recorder, int64_t now);

// Writes the kept matches, oldest first, until the store refuses one for a
// reason that may pass (which stays, with the rest after it); one that the
// store will never take is dropped with a line. Returns the matches whose end
// landed now, in order. A line says when writes start failing and one, once
// nothing is kept any more, that the kept writes are stored.
std::vector<FinishedMatch> game_write_unwritten(GameRecorder& recorder, std::chrono::milliseconds busy_timeout);

// The last try at the program's end: as game_write_unwritten, every write
// waiting for a lock only as long as is left until `deadline` (real time), so
// that the whole try ends by then. What is still kept then is named in one
// line: how many matches, and their opponents. Their rows, where they were
// stored, are closed by the next start.
std::vector<FinishedMatch> game_write_unwritten_at_close(GameRecorder& recorder, CloseDeadline deadline);

// Drops the kept writes of match `serial` (a watched replay, which must not
// be stored as played) and returns them; none when nothing of it is kept.
// Their game_id, when not 0, is the row stored at the match's start, which
// the caller deletes.
std::optional<UnwrittenMatch> game_forget_unwritten(GameRecorder& recorder, uint64_t serial);

// win when only the user's side is still present, loss when only the other
// sides are, undecided otherwise (also without the user or without opponents).
GameOutcome outcome_from_roster(const std::vector<RosterPlayer>& roster, const std::string& tag);

}  // namespace tarvo
