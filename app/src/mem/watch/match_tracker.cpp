/*
 * Follows each finished match from its end to a verdict. decide_finished_match publishes a
 * W3Champions row, or a match with a newer replay, at once. It parks any other match in the
 * queue's waiting list, and a match whose row cannot be read in the undecided list.
 * check_waiting_verdicts runs each cycle: it retries the undecided, then publishes or deletes each
 * waiting verdict. settle_verdicts_at_close makes the last pass and publishes nothing. Every store
 * access first asks the StoreGate, and a failure closes the gate without dropping the queued
 * match.
 */
#include "mem/watch/match_tracker.h"

#include <algorithm>

#include "games/civil_time.h"
#include "games/history_edits.h"
#include "games/history_queries.h"
#include "games/history_stats.h"
#include "platform/clock.h"

namespace tarvo {

namespace {

// The real clocks: history time is the local date and time in local-clock seconds, file time comes
// from the platform clock.
class SystemTrackerClocks : public TrackerClocks {
public:
    int64_t history_now() override { return local_clock_seconds(local_date_time_now()); }
    int64_t file_time_now() override { return tarvo::file_time_now(); }
};

// Played when the folders cannot tell (autosave off, no replay at all) or
// when a replay newer than the match's start was saved.
bool counts_as_played(const ReplayFolders& lookup, const std::optional<int64_t>& newest, int64_t reference) {
    // Worked: autosave on, reference 900: a newest replay at 1000 counts as played, one at exactly
    // 900 does not, and no replay at all counts as played.
    return !lookup.autosave || !newest || *newest > reference;
}

}  // namespace

TrackerClocks& system_tracker_clocks() {
    // A function-local static, made on the first call and shared by every caller after it.
    static SystemTrackerClocks clocks;
    return clocks;
}

std::vector<RosterPlayer> roster_from_players(const std::vector<MemPlayer>& players) {
    std::vector<RosterPlayer> roster;
    roster.reserve(players.size());
    for (const MemPlayer& player : players) {
        // Fields in RosterPlayer's order: name, race, team, colour, computer flag, then `left`.
        roster.push_back(RosterPlayer{player.name, player.race, player.team, player.color, player.is_ai,
                                      player.slot_state == 2});
    }
    return roster;
}

// Open when no failure was ever recorded, or once the clock reaches the end of the pause.
bool StoreGate::open() { return !closed_until_ || clock_->now() >= *closed_until_; }

// Each failure restarts the whole period from now, even while the gate is already closed.
void StoreGate::failed() { closed_until_ = clock_->now() + kStoreRetryPeriod; }

namespace {

// Replaces last_game with the row (none when it is gone) and the lineup.
void set_last_game(SharedLiveState& live, std::optional<GameRow> row, const std::vector<MemPlayer>& lineup) {
    std::optional<LastGame> last;
    // A missing row clears last_game rather than leaving an older game shown; the two middle
    // fields start empty.
    if (row) last = LastGame{std::move(*row), std::nullopt, std::nullopt, lineup};
    // The lock is held only for this assignment, after the store read has finished.
    live->lock()->last_game = std::move(last);
}

}  // namespace

bool publish_last_game(const std::string& path, SharedLiveState& live, int64_t id,
                       const std::vector<MemPlayer>& lineup) {
    // Read before any lock is taken, so a slow store never holds LiveState.
    Result<GameLookup> lookup = game_lookup(path, id, kShortBusyTimeout);
    if (!lookup) return false;
    set_last_game(live, std::move(lookup->row), lineup);
    return true;
}

std::optional<int64_t> newest_replay_time_of(const ReplayFolders& lookup) {
    std::optional<int64_t> newest;
    for (const std::filesystem::path& folder : lookup.folders) {
        std::optional<int64_t> time = newest_replay_time(folder);
        // Folders without a replay are skipped; an empty folder list gives none.
        if (time && (!newest || *time > *newest)) newest = time;
    }
    return newest;
}

ReplayVerdict replay_verdict(const ReplayFolders& folders, const std::optional<int64_t>& newest, int64_t reference,
                             MonotonicTime ended, MonotonicTime now) {
    if (counts_as_played(folders, newest, reference)) return ReplayVerdict::played;
    // Worked with kReplayWait of 6 s: ended at t and now t+5 s gives waiting; at t+6 s it gives
    // watched, since the test is strictly less.
    return now - ended < kReplayWait ? ReplayVerdict::waiting : ReplayVerdict::watched;
}

void decide_finished_match(VerdictQueue& queue, const std::string& path, SharedLiveState& live, int64_t game_id,
                           int64_t reference, MonotonicTime ended, const std::vector<MemPlayer>& last_lineup,
                           ReplayLookup lookup, StoreGate& gate) {
    if (!gate.open()) {
        // The store is not touched; the lineup is kept so the match can still be published later.
        queue.undecided.push_back(UndecidedMatch{game_id, reference, ended, last_lineup});
        return;
    }
    Result<GameLookup> found = game_lookup(path, game_id, kShortBusyTimeout);
    if (!found) {
        // The failure closes the gate, and the match is appended, so undecided stays oldest first.
        gate.failed();
        queue.undecided.push_back(UndecidedMatch{game_id, reference, ended, last_lineup});
        return;
    }
    std::optional<GameRow>& row = found->row;
    // A missing row or a row without a realm does not match; ladder rows skip the replay folders
    // entirely.
    if (row && row->realm == std::optional<std::string>("w3champions")) {
        set_last_game(live, std::move(row), last_lineup);
        return;
    }
    // The row may be none here, and then publishing clears last_game.
    ReplayFolders folders = lookup();
    if (counts_as_played(folders, newest_replay_time_of(folders), reference)) {
        set_last_game(live, std::move(row), last_lineup);
        return;
    }
    // The lineup is dropped; a later publication uses the last_lineup given to
    // check_waiting_verdicts.
    queue.waiting.push_back(PendingVerdict{game_id, reference, ended});
}

namespace {

// The line of a watched replay's deletion: "discarded" only when a row went.
void say_replay_deletion(std::ostream& out, int64_t id, const MatchDeletion& deletion) {
    // A failure is said first; with neither a failure nor a deleted row nothing is written.
    if (deletion.failure) {
        out << "games: row " << id << " was a replay being watched, but cannot be deleted: "
            << deletion.failure->reason << "\n" << std::flush;
    } else if (deletion.deleted) {
        out << "games: row " << id << " was a replay being watched, not a match - discarded\n" << std::flush;
    }
}

}  // namespace

void check_waiting_verdicts(VerdictQueue& queue, const std::string& path, SharedLiveState& live, MonotonicTime now,
                            const std::vector<MemPlayer>& last_lineup, ReplayLookup lookup, std::ostream& out,
                            StoreGate& gate) {
    if (!queue.undecided.empty() && gate.open()) {
        // Moved out and cleared first, because decide_finished_match may append to queue.undecided
        // again; the clear leaves the moved-from vector surely empty.
        std::vector<UndecidedMatch> undecided = std::move(queue.undecided);
        queue.undecided.clear();
        for (const UndecidedMatch& match : undecided) {
            decide_finished_match(queue, path, live, match.game_id, match.reference, match.ended, match.lineup,
                                  lookup, gate);
        }
    }
    // Matches the loop above moved into waiting are checked in this same cycle.
    if (queue.waiting.empty()) return;
    ReplayFolders folders = lookup();
    std::optional<int64_t> newest = newest_replay_time_of(folders);
    std::vector<PendingVerdict> still_waiting;
    for (PendingVerdict verdict : queue.waiting) {
        // A verdict already found watched skips the folders, so a replay saved later cannot turn
        // it back into played.
        const ReplayVerdict verdict_now = verdict.replay ? ReplayVerdict::watched
                                                         : replay_verdict(folders, newest, verdict.reference,
                                                                          verdict.since, now);
        if (verdict_now == ReplayVerdict::waiting) {
            still_waiting.push_back(verdict);
            continue;
        }
        const bool played = verdict_now == ReplayVerdict::played;
        // Records the watched decision so it survives any wait for the store.
        verdict.replay = !played;
        // Either verdict needs the store: while it is held, the verdict waits.
        if (!gate.open()) {
            still_waiting.push_back(verdict);
            continue;
        }
        if (played) {
            // A failed publication stays with replay false, so the next cycle asks the folders
            // again.
            if (!publish_last_game(path, live, verdict.game_id, last_lineup)) {
                gate.failed();
                still_waiting.push_back(verdict);
            }
            continue;
        }
        MatchDeletion deletion = game_delete(path, verdict.game_id, kShortBusyTimeout);
        // Only a failure marked may_pass is retried; any other outcome is said and the verdict
        // leaves the queue.
        if (deletion.failure && deletion.failure->may_pass) {
            gate.failed();
            still_waiting.push_back(verdict);
        } else {
            say_replay_deletion(out, verdict.game_id, deletion);
        }
    }
    // Verdicts that reached an outcome are left out here.
    queue.waiting = std::move(still_waiting);
}

void settle_verdicts_at_close(VerdictQueue& queue, const std::string& path, MonotonicTime now,
                              CloseDeadline deadline, ReplayLookup lookup, std::ostream& out) {
    // With nothing to settle, the folders are not even read.
    if (queue.waiting.empty() && queue.undecided.empty()) return;
    const ReplayFolders folders = lookup();
    const std::optional<int64_t> newest = newest_replay_time_of(folders);
    // One folder read and one `now` serve every verdict.
    auto watched = [&](int64_t reference, MonotonicTime ended) {
        return replay_verdict(folders, newest, reference, ended, now) == ReplayVerdict::watched;
    };
    std::vector<int64_t> replays;
    for (const PendingVerdict& verdict : queue.waiting) {
        // Rows already marked replay, or past their wait, are deleted; those within six seconds or
        // played stay.
        if (verdict.replay || watched(verdict.reference, verdict.since)) replays.push_back(verdict.game_id);
    }
    for (const UndecidedMatch& match : queue.undecided) {
        // A ladder match is played whatever the folders say: its row decides.
        if (!watched(match.reference, match.ended)) continue;
        // Each store call gets only the time left before the deadline.
        Result<GameLookup> found = game_lookup(path, match.game_id, time_left(deadline));
        // A readable non-ladder row is deleted; a missing row is left alone; a read failure is
        // said.
        if (found && found->row && found->row->realm != std::optional<std::string>("w3champions")) {
            replays.push_back(match.game_id);
        } else if (!found) {
            out << "games: row " << match.game_id << " may be a replay being watched, but cannot be read at close: "
                << found.error() << "\n" << std::flush;
        }
    }
    for (int64_t id : replays) say_replay_deletion(out, id, game_delete(path, id, time_left(deadline)));
    // Both lists are emptied whatever the outcome.
    queue.waiting.clear();
    queue.undecided.clear();
}

void start_match_tracking(const std::string& path, ReplayLookup lookup, std::ostream& out) {
    // The note is written before the store is touched.
    out << replay_folder_note(lookup()) << '\n' << std::flush;
    // A store held elsewhere leaves the rows open: a later start closes them.
    int64_t closed = games_close_unfinished(path, kShortBusyTimeout);
    // A line is written only when the count is not zero.
    if (closed != 0) out << "games: closed " << closed << " match(es) left open by a previous run\n" << std::flush;
}

void store_history_statistics(const std::string& path, SharedLiveState& live, Shared<AppSettings>& settings,
                              const std::string& tag, int64_t now, StoreGate& gate) {
    if (!gate.open()) return;
    // The settings lock is released at the end of this statement, before the store read.
    std::uint32_t day_start_hour = settings->lock()->day_start_hour;
    Result<HistoryStatistics> read = history_statistics(path, tag, day_start_hour, now, kShortBusyTimeout);
    if (!read) {
        gate.failed();
        return;
    }
    // One hold for all four values, so readers never see a mix of old and new; daily and streak
    // are copied, the others moved.
    auto state = live->lock();
    state->daily = read->daily;
    state->streak = read->streak;
    state->race_record = std::move(read->race_record);
    state->mmr_series = std::move(read->mmr_series);
}

}  // namespace tarvo
