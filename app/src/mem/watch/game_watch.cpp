/*
 * Runs the game-watch loop. Each cycle polls the game source and publishes the snapshot, status
 * and observer tag into the shared live state. It then feeds the roster to the recorder and
 * decides each finished match as played or watched. Writes the store does not take stay in the
 * recorder, and ended_unwritten keeps when and with which lineup each such match ended, so a late
 * write is decided as it would have been then. Whenever writes remain kept, the StoreGate is
 * marked failed, and retries wait for it to open again.
 */
#include "mem/watch/game_watch.h"

#include <algorithm>
#include <iostream>
#include <utility>

#include "common/text.h"
#include "mem/mod/player_slots.h"
#include "mem/mod/replay_folder.h"
#include "mem/watch/live_queries.h"

namespace tarvo {

namespace {

// The user plays when the tag names a lineup player; then this client has no
// observer slot of the user's to look for.
bool tag_in_lineup(const std::string& tag, const std::vector<MemPlayer>& lineup) {
    // An empty tag names no one, so the observer slot is still searched while the user's tag is
    // unknown.
    if (tag.empty()) return false;
    return std::any_of(lineup.begin(), lineup.end(),
                       [&](const MemPlayer& player) { return ascii_equal_ignore_case(player.name, tag); });
}

}  // namespace

MatchTracker::MatchTracker(GameSource& source, TrackerContext tracker_context)
    : reader(source), store_gate(tracker_context.wait), context(std::move(tracker_context)) {
    recorder.db_path = context.db_path;
}

std::vector<FinishedMatch> MatchTracker::retry_unwritten_writes() {
    // Nothing kept, or the gate still shut after a failure: no store work for kept writes this
    // cycle.
    if (recorder.unwritten.empty() || !store_gate.open()) return {};
    // Replays are dropped before the writes, so a kept end already known to be a watched replay is
    // never stored as played.
    drop_kept_replays(context.wait.now());
    std::vector<FinishedMatch> landed = game_write_unwritten(recorder, kShortBusyTimeout);
    // Any write still kept shuts the gate again.
    if (!recorder.unwritten.empty()) store_gate.failed();
    return landed;
}

void MatchTracker::drop_kept_replays(MonotonicTime now) {
    std::optional<ReplayFolders> folders;  // walked once, and only for a kept end off the ladder
    std::optional<int64_t> newest;
    for (auto entry = ended_unwritten.begin(); entry != ended_unwritten.end();) {
        const auto kept = std::find_if(recorder.unwritten.begin(), recorder.unwritten.end(),
                                       [&](const UnwrittenMatch& match) { return match.serial == entry->first; });
        // Only kept matches with a recorded end off the W3Champions realm are judged here; the
        // rest are skipped and stay in the map.
        if (kept == recorder.unwritten.end() || !kept->end || kept->end->realm == Realm::w3champions) {
            ++entry;
            continue;
        }
        if (!folders) {
            folders = context.lookup();
            newest = newest_replay_time_of(*folders);
        }
        const EndedMatch& seen = entry->second;
        // Only a "watched" verdict drops the match; any other verdict leaves the entry to be
        // judged again on a later call.
        if (replay_verdict(*folders, newest, seen.reference, seen.ended, now) != ReplayVerdict::watched) {
            ++entry;
            continue;
        }
        UnwrittenMatch dropped = *game_forget_unwritten(recorder, entry->first);
        // A nonzero game_id means a row was stored at the match's start, so it joins the pending
        // verdicts to be settled as a replay; without one there is only the report line.
        if (dropped.game_id != 0) {
            pending.waiting.push_back(PendingVerdict{dropped.game_id, seen.reference, seen.ended, true});
        } else {
            context.out << "games: " << unwritten_match_text(dropped)
                        << " was a replay being watched, not a match - not recorded\n"
                        << std::flush;
        }
        // erase returns the following entry, so the loop goes on.
        entry = ended_unwritten.erase(entry);
    }
}

void MatchTracker::close(CloseDeadline deadline) {
    const MonotonicTime now = context.wait.now();
    drop_kept_replays(now);
    game_write_unwritten_at_close(recorder, deadline);
    settle_verdicts_at_close(pending, context.db_path, now, deadline, context.lookup, context.out);
}

void MatchTracker::decide_late_matches(const std::vector<FinishedMatch>& landed) {
    for (const FinishedMatch& match : landed) {
        auto ended = ended_unwritten.find(match.serial);
        // A landed match with no recorded end is decided as if it ended now, with the last lineup
        // seen.
        EndedMatch seen = ended != ended_unwritten.end()
                              ? std::move(ended->second)
                              : EndedMatch{context.clocks.file_time_now(), context.wait.now(), last_lineup};
        decide_finished_match(pending, context.db_path, context.live, match.id, seen.reference, seen.ended,
                              seen.lineup, context.lookup, store_gate);
    }
    // Only what still waits in the recorder can land later.
    std::erase_if(ended_unwritten, [&](const auto& entry) {
        return std::none_of(recorder.unwritten.begin(), recorder.unwritten.end(),
                            [&](const UnwrittenMatch& kept) { return kept.serial == entry.first; });
    });
}

void MatchTracker::run_cycle() {
    const std::string& path = context.db_path;

    // Poll, status and derived lists are all gathered before any lock, so the game is never polled
    // under the LiveState lock.
    GameSnapshot snapshot = reader.poll();
    std::vector<MemPlayer> lineup = snapshot.players;
    std::vector<RosterPlayer> roster = roster_from_players(snapshot.players);
    std::string mode = match_format(snapshot.players);
    std::string status = reader.status();

    std::string tag;
    Realm realm = Realm::unknown;
    {
        auto state = context.live->lock();
        state->game_snapshot = std::move(snapshot);
        state->reader_status = std::move(status);
        tag = state->battle_tag;
        // Asked of the new snapshot: its launcher and players say the realm.
        realm = static_cast<Realm>(detect_realm(*state));
    }

    std::optional<std::string> observer_tag;
    // The observer slot is searched only when the user is not a lineup player; otherwise the
    // shared tag is cleared to nullopt.
    if (!tag_in_lineup(tag, lineup)) observer_tag = reader.find_observer_tag();
    context.live->lock()->observer_tag = std::move(observer_tag);

    // When the roster's names change, the per-player stats held for the previous roster are
    // cleared.
    if (roster_names_changed(last_names, roster_names(roster))) context.live->lock()->player_stats.clear();

    const int64_t now = context.clocks.history_now();
    // An empty poll keeps the previous lineup, so a match that just ended is still decided with
    // its players.
    if (!lineup.empty()) last_lineup = std::move(lineup);

    // Writes kept from an outage go first: the store takes them in order.
    std::vector<FinishedMatch> landed = retry_unwritten_writes();

    // Recorder state before this step, used below to tell whether the open match ended.
    const bool was_open = recorder.roster_key.has_value();
    const uint64_t open_before = recorder.open_serial;
    std::optional<int64_t> finished =
        game_record_roster(recorder, !roster.empty(), tag, roster, mode, now, realm);
    // A write that this step kept: the store is left alone for a while.
    if (!recorder.unwritten.empty() && store_gate.open()) store_gate.failed();

    // The finished match keeps its own start stamp even when this step also
    // opened the next one.
    int64_t reference = 0;
    // Example: open_serial 7 before the step; afterwards either no roster key (match over) or
    // serial 8 (next match opened at once). Both mean match 7 ended.
    if (was_open && (!recorder.roster_key || recorder.open_serial != open_before)) {
        // A match whose start was never stamped falls back to the current file time.
        reference = match_start ? *match_start : context.clocks.file_time_now();
        match_start.reset();
        bool end_kept = std::any_of(recorder.unwritten.begin(), recorder.unwritten.end(),
                                    [&](const UnwrittenMatch& kept) { return kept.serial == open_before; });
        // No finished id, but the end write was kept: serial 7's reference, end time and lineup
        // are remembered for when the write lands.
        if (!finished && end_kept) {
            ended_unwritten[open_before] = EndedMatch{reference, context.wait.now(), last_lineup};
        }
    }
    // A serial differing from the previous cycle's is a newly opened match; its start is stamped
    // now.
    if (recorder.roster_key && (!last_open_serial || *last_open_serial != recorder.open_serial)) {
        match_start = context.clocks.file_time_now();
    }

    if (finished) {
        decide_finished_match(pending, path, context.live, *finished, reference, context.wait.now(), last_lineup,
                              context.lookup, store_gate);
    }
    // Late landings are decided after this cycle's own finish, then older waiting verdicts are
    // checked.
    decide_late_matches(landed);
    check_waiting_verdicts(pending, path, context.live, context.wait.now(), last_lineup, context.lookup,
                           context.out, store_gate);

    store_history_statistics(path, context.live, context.settings, tag, now, store_gate);

    // The pause is part of the cycle; last_open_serial is set after it, so the next cycle compares
    // against this cycle's open match.
    context.wait.sleep_for(kGameWatchPeriod);
    last_open_serial = recorder.roster_key ? std::optional<uint64_t>(recorder.open_serial) : std::nullopt;
}

void run_game_watch(MatchTracker& tracker, ProgramEnd& end) {
    // The start steps run once before the first cycle.
    start_match_tracking(tracker.context.db_path, tracker.context.lookup, tracker.context.out);
    while (!end.asked()) tracker.run_cycle();
    // The window is gone: what the store did not take gets its last try.
    tracker.close(end.deadline());
    end.answer();
}

void game_watch_thread(std::string db_path, SharedLiveState live, Shared<AppSettings> settings,
                       std::shared_ptr<ProgramEnd> end) {
    // Answers the end on any way out of the function, exceptions included.
    AnswerOnLeave answer(*end);
    ReaderGameSource source;
    MatchTracker tracker(source, TrackerContext{std::move(db_path), std::move(live), std::move(settings),
                                                system_tracker_clocks(), system_wait_clock(), find_replay_folder,
                                                std::cout});
    run_game_watch(tracker, *end);
}

}  // namespace tarvo
