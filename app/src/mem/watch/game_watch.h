// The game-watch thread: every quarter second it polls the game, publishes
// the poll for the window and the overlay, records the match the user plays,
// decides for each finished match whether it was played or only watched as a
// replay, and refreshes the history statistics. Its store work never waits
// long for a lock held elsewhere: writes that do not land are kept, reads
// that fail keep what was read last, and the store is then left alone for a
// few seconds (StoreGate).
//
// The cycle never holds the LiveState and AppSettings locks together, and
// holds neither while it polls the game, walks the replay folders or touches
// the store. A poisoned lock throws PoisonedLock, which ends the thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/guarded.h"
#include "common/program_end.h"
#include "games/game_recorder.h"
#include "mem/mod/game_reader.h"
#include "mem/mod/game_snapshot.h"
#include "mem/mod/mem_player.h"
#include "mem/watch/match_tracker.h"
#include "platform/wait_clock.h"
#include "settings/app_settings.h"
#include "state/live_state.h"

namespace tarvo {

inline constexpr std::chrono::milliseconds kGameWatchPeriod{250};

// What the tracker asks of the game: the memory reader in the program, a
// script in tests.
class GameSource {
public:
    virtual ~GameSource() = default;
    virtual GameSnapshot poll() = 0;
    // The reader's status line after the last poll.
    virtual std::string status() = 0;
    // The battle tag in this client's observer slot, if any.
    virtual std::optional<std::string> find_observer_tag() = 0;
};

// The memory reader as the tracker's source.
class ReaderGameSource final : public GameSource {
public:
    explicit ReaderGameSource(GameReader reader = make_game_reader()) : reader_(std::move(reader)) {}
    GameSnapshot poll() override { return poll_game(reader_); }
    std::string status() override { return reader_.status; }
    std::optional<std::string> find_observer_tag() override { return tarvo::find_observer_tag(reader_); }

private:
    GameReader reader_;
};

// Where the tracker writes and what it runs on. The references must outlive
// the tracker.
struct TrackerContext {
    std::string db_path;
    SharedLiveState live;
    Shared<AppSettings> settings;
    TrackerClocks& clocks;
    WaitClock& wait;  // the verdict's wait and the pause between cycles
    ReplayLookup lookup;
    std::ostream& out;  // the "games: " and "replays: " lines
};

// What the verdict on a match needs, kept while the match's end waits for
// the store.
struct EndedMatch {
    int64_t reference = 0;          // file time the match was first seen
    MonotonicTime ended{};          // when it ended, on the wait clock
    std::vector<MemPlayer> lineup;  // its last lineup polled
};

// The game-watch thread's state, owned by that thread alone.
struct MatchTracker {
    MatchTracker(GameSource& reader, TrackerContext context);

    // One cycle, the pause at its end included.
    void run_cycle();

    // The program's end: the kept writes get their last try and the open
    // verdicts their answer (settle_verdicts_at_close), every store wait
    // ending by `deadline`. A kept end that is a watched replay by now is
    // never written as played.
    void close(CloseDeadline deadline);

    GameSource& reader;
    GameRecorder recorder;
    std::vector<std::string> last_names;  // the previous cycle's roster names
    std::vector<MemPlayer> last_lineup;   // the last non-empty lineup polled
    std::optional<int64_t> match_start;   // file time the open match was first seen
    std::optional<uint64_t> last_open_serial;  // the open match at the end of the previous cycle
    VerdictQueue pending;
    // The matches that ended while their writes were kept, by the recorder's number.
    std::map<uint64_t, EndedMatch> ended_unwritten;
    StoreGate store_gate;  // the store is left alone for a while after a failure
    TrackerContext context;

private:
    // Tries the recorder's kept writes while the gate is open; the matches whose end landed.
    std::vector<FinishedMatch> retry_unwritten_writes();
    // The kept ends that are watched replays by now are never written as
    // played: dropped, and a row stored at the match's start is deleted as
    // a decided replay.
    void drop_kept_replays(MonotonicTime now);
    // Decides each match whose end landed late, as it would have been decided when it ended.
    void decide_late_matches(const std::vector<FinishedMatch>& landed);
};

// The thread's work: the start steps, then cycles until the program's end is
// asked; then the tracker's close, by the end's deadline, and the end is
// answered. Leaves otherwise only by an exception (a poisoned lock; the
// tests' clock).
void run_game_watch(MatchTracker& tracker, ProgramEnd& end);

// The body of the game-watch thread, on the real clocks, the game's memory,
// the user's replay folders and standard output. `end` is answered when the
// thread leaves, whichever way.
void game_watch_thread(std::string db_path, SharedLiveState live, Shared<AppSettings> settings,
                       std::shared_ptr<ProgramEnd> end);

}  // namespace tarvo
