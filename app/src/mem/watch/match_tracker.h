// The game-watch thread's bookkeeping of finished matches: the roster handed
// to the history, the last finished game published for the overlay, and the
// verdict on every finished match: played (published) or a watched replay
// (deleted), told apart by whether the game saved a newer replay file.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "common/program_end.h"
#include "games/history_records.h"
#include "mem/mod/mem_player.h"
#include "mem/mod/replay_folder.h"
#include "platform/wait_clock.h"
#include "settings/app_settings.h"
#include "state/live_state.h"

namespace tarvo {

// A finished match whose verdict waits for a replay file.
struct PendingVerdict {
    int64_t game_id = 0;
    int64_t reference = 0;  // file time of the match's start
    MonotonicTime since{};  // when the match ended: the wait counts from then
    bool replay = false;    // decided a watched replay; its row waits to be deleted
};

// A finished match that could not be decided yet: its row could not be read.
// Decided again later.
struct UndecidedMatch {
    int64_t game_id = 0;
    int64_t reference = 0;
    MonotonicTime ended{};
    std::vector<MemPlayer> lineup;
};

// The game-watch cycle's pause from the store: after a failure (a lock held
// elsewhere, a full disk), the cycle leaves the store alone until the retry
// period has passed, so that a store held for minutes costs the cycle one
// short wait every few seconds and the game is polled at its usual pace.
class StoreGate {
public:
    explicit StoreGate(WaitClock& clock) : clock_(&clock) {}
    // Whether the cycle may use the store now.
    bool open();
    // A failure: the store is left alone for kStoreRetryPeriod.
    void failed();

private:
    WaitClock* clock_;
    std::optional<MonotonicTime> closed_until_;
};

// Without a newer replay for this long after its end, a match was a watched
// replay.
inline constexpr std::chrono::seconds kReplayWait{6};

// What the replay folders say of a match that is not on the ladder, first seen
// at `reference` (file time) and ended at `ended`: played when they cannot
// tell (autosave off, no replay at all) or hold a replay newer than its
// start; a watched replay once kReplayWait has passed since its end without
// one; else still waiting.
enum class ReplayVerdict { played, waiting, watched };
ReplayVerdict replay_verdict(const ReplayFolders& folders, const std::optional<int64_t>& newest, int64_t reference,
                             MonotonicTime ended, MonotonicTime now);

// The two wall clocks of the tracker; the monotonic one is its WaitClock.
class TrackerClocks {
public:
    virtual ~TrackerClocks() = default;
    // Local-clock seconds on the history scale.
    virtual int64_t history_now() = 0;
    // UTC on the file-time scale, comparable with replay file times.
    virtual int64_t file_time_now() = 0;
};

TrackerClocks& system_tracker_clocks();

// Where the tracker looks for replays; tests give a fixed answer.
using ReplayLookup = ReplayFolders (*)();

// One roster entry per player, in order; `left` when the slot state is 2.
std::vector<RosterPlayer> roster_from_players(const std::vector<MemPlayer>& players);

// Replaces last_game with the stored row and the lineup (none when the row is
// gone). The row is loaded before the lock is taken, waiting kShortBusyTimeout
// at most; false, and last_game unchanged, when the store cannot be read.
bool publish_last_game(const std::string& path, SharedLiveState& live, int64_t id,
                       const std::vector<MemPlayer>& lineup);

// The latest replay time over every folder of the lookup.
std::optional<int64_t> newest_replay_time_of(const ReplayFolders& lookup);

// Every finished match still waiting for its verdict; each is kept until it
// is decided, however many matches finish in between.
struct VerdictQueue {
    std::vector<PendingVerdict> waiting;
    std::vector<UndecidedMatch> undecided;  // oldest first
};

// Decides a finished match, which ended at `ended` (its wait for a replay
// counts from then, also when its end was written later): a W3Champions row
// or a newer replay publishes it at once; otherwise it joins the waiting
// verdicts. While the store cannot be read (or the gate is closed) it waits
// among the undecided.
void decide_finished_match(VerdictQueue& queue, const std::string& path, SharedLiveState& live, int64_t game_id,
                           int64_t reference, MonotonicTime ended, const std::vector<MemPlayer>& last_lineup,
                           ReplayLookup lookup, StoreGate& gate);

// The undecided matches are decided again while the gate is open; then one
// look at the replay folders for every waiting verdict: a newer replay (or no
// way to tell) publishes, six seconds without one deletes the row (said only
// when a row was deleted). A deletion the store does not take now is tried
// again once the gate opens; one it refuses for good is said.
void check_waiting_verdicts(VerdictQueue& queue, const std::string& path, SharedLiveState& live, MonotonicTime now,
                            const std::vector<MemPlayer>& last_lineup, ReplayLookup lookup, std::ostream& out,
                            StoreGate& gate);

// The program's end: every verdict still open gets the answer the cycles
// would have given it by `now`. A watched replay is deleted, its store work
// ending by `deadline`; a match still within its six seconds stays as played,
// as does one whose row cannot be read or deleted now (a line names a replay
// that stays). Nothing is published any more.
void settle_verdicts_at_close(VerdictQueue& queue, const std::string& path, MonotonicTime now,
                              CloseDeadline deadline, ReplayLookup lookup, std::ostream& out);

// The thread's start: the replay-folder note, then the rows a previous run
// left open are closed (a line only when there were any).
void start_match_tracking(const std::string& path, ReplayLookup lookup, std::ostream& out);

// The four history statistics for the tag, read outside any lock while the
// gate is open and stored under one hold of LiveState; day_start_hour is read
// under its own lock first. A store that cannot be read keeps the values read
// last and closes the gate.
void store_history_statistics(const std::string& path, SharedLiveState& live, Shared<AppSettings>& settings,
                              const std::string& tag, int64_t now, StoreGate& gate);

}  // namespace tarvo
