#include "mem/watch/match_tracker.h"

#include <algorithm>

#include "games/civil_time.h"
#include "games/history_edits.h"
#include "games/history_queries.h"
#include "games/history_stats.h"
#include "platform/clock.h"

namespace tarvo {

namespace {

class SystemTrackerClocks : public TrackerClocks {
public:
    int64_t history_now() override { return local_clock_seconds(local_date_time_now()); }
    int64_t file_time_now() override { return tarvo::file_time_now(); }
};

// Played when the folders cannot tell (autosave off, no replay at all) or
// when a replay newer than the match's start was saved.
bool counts_as_played(const ReplayFolders& lookup, const std::optional<int64_t>& newest, int64_t reference) {
    return !lookup.autosave || !newest || *newest > reference;
}

}  // namespace

TrackerClocks& system_tracker_clocks() {
    static SystemTrackerClocks clocks;
    return clocks;
}

std::vector<RosterPlayer> roster_from_players(const std::vector<MemPlayer>& players) {
    std::vector<RosterPlayer> roster;
    roster.reserve(players.size());
    for (const MemPlayer& player : players) {
        roster.push_back(RosterPlayer{player.name, player.race, player.team, player.color, player.is_ai,
                                      player.slot_state == 2});
    }
    return roster;
}

void publish_last_game(const std::string& path, SharedLiveState& live, int64_t id,
                       const std::vector<MemPlayer>& lineup) {
    std::optional<GameRow> row = game_by_id(path, id);
    std::optional<LastGame> last;
    if (row) last = LastGame{std::move(*row), std::nullopt, std::nullopt, lineup};
    live->lock()->last_game = std::move(last);
}

std::optional<int64_t> newest_replay_time_of(const ReplayFolders& lookup) {
    std::optional<int64_t> newest;
    for (const std::filesystem::path& folder : lookup.folders) {
        std::optional<int64_t> time = newest_replay_time(folder);
        if (time && (!newest || *time > *newest)) newest = time;
    }
    return newest;
}

void decide_finished_match(VerdictQueue& queue, const std::string& path, SharedLiveState& live, int64_t game_id,
                           int64_t reference, MonotonicTime now, const std::vector<MemPlayer>& last_lineup,
                           ReplayLookup lookup) {
    std::optional<GameRow> row = game_by_id(path, game_id);
    if (row && row->realm == std::optional<std::string>("w3champions")) {
        publish_last_game(path, live, game_id, last_lineup);
        return;
    }
    ReplayFolders folders = lookup();
    if (counts_as_played(folders, newest_replay_time_of(folders), reference)) {
        publish_last_game(path, live, game_id, last_lineup);
        return;
    }
    queue.waiting.push_back(PendingVerdict{game_id, reference, now});
}

void check_waiting_verdicts(VerdictQueue& queue, const std::string& path, SharedLiveState& live, MonotonicTime now,
                            const std::vector<MemPlayer>& last_lineup, ReplayLookup lookup, std::ostream& out) {
    if (queue.waiting.empty()) return;
    ReplayFolders folders = lookup();
    std::optional<int64_t> newest = newest_replay_time_of(folders);
    std::vector<PendingVerdict> still_waiting;
    for (const PendingVerdict& verdict : queue.waiting) {
        if (counts_as_played(folders, newest, verdict.reference)) {
            publish_last_game(path, live, verdict.game_id, last_lineup);
        } else if (now - verdict.since < kReplayWait) {
            still_waiting.push_back(verdict);
        } else {
            game_delete(path, verdict.game_id);
            out << "games: row " << verdict.game_id << " was a replay being watched, not a match - discarded\n" << std::flush;
        }
    }
    queue.waiting = std::move(still_waiting);
}

void start_match_tracking(const std::string& path, ReplayLookup lookup, std::ostream& out) {
    out << replay_folder_note(lookup()) << '\n' << std::flush;
    int64_t closed = games_close_unfinished(path);
    if (closed != 0) out << "games: closed " << closed << " match(es) left open by a previous run\n" << std::flush;
}

void store_history_statistics(const std::string& path, SharedLiveState& live, Shared<AppSettings>& settings,
                              const std::string& tag, int64_t now) {
    std::uint32_t day_start_hour = settings->lock()->day_start_hour;
    DailyCounts daily = results_since(path, tag, day_start_hour, now);
    Streak streak = recent_results(path, tag, 50);
    std::vector<RaceRecordRow> races = race_record(path, tag);
    std::vector<double> series = mmr_series_since(path, tag, day_start_hour, now);
    auto state = live->lock();
    state->daily = daily;
    state->streak = streak;
    state->race_record = std::move(races);
    state->mmr_series = std::move(series);
}

}  // namespace tarvo
