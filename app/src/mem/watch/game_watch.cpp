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
    if (tag.empty()) return false;
    return std::any_of(lineup.begin(), lineup.end(),
                       [&](const MemPlayer& player) { return ascii_equal_ignore_case(player.name, tag); });
}

}  // namespace

MatchTracker::MatchTracker(GameSource& source, TrackerContext tracker_context)
    : reader(source), context(std::move(tracker_context)) {
    recorder.db_path = context.db_path;
}

void MatchTracker::run_cycle() {
    const std::string& path = context.db_path;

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
    if (!tag_in_lineup(tag, lineup)) observer_tag = reader.find_observer_tag();
    context.live->lock()->observer_tag = std::move(observer_tag);

    if (roster_names_changed(last_names, roster_names(roster))) context.live->lock()->player_stats.clear();

    const int64_t now = context.clocks.history_now();
    if (!lineup.empty()) last_lineup = std::move(lineup);

    std::optional<int64_t> finished =
        game_record_roster(recorder, !roster.empty(), tag, roster, mode, now, realm);

    // The finished match keeps its own start stamp even when this step also
    // opened the next one.
    int64_t reference = 0;
    if (finished) {
        reference = match_start ? *match_start : context.clocks.file_time_now();
        match_start.reset();
    }
    if (recorder.roster_key && (!last_open_id || *last_open_id != recorder.open_id)) {
        match_start = context.clocks.file_time_now();
    }

    if (finished) {
        decide_finished_match(pending, path, context.live, *finished, reference, context.wait.now(), last_lineup,
                              context.lookup);
    }
    check_waiting_verdicts(pending, path, context.live, context.wait.now(), last_lineup, context.lookup,
                           context.out);

    store_history_statistics(path, context.live, context.settings, tag, now);

    context.wait.sleep_for(kGameWatchPeriod);
    last_open_id = recorder.roster_key ? std::optional<int64_t>(recorder.open_id) : std::nullopt;
}

void run_game_watch(MatchTracker& tracker) {
    start_match_tracking(tracker.context.db_path, tracker.context.lookup, tracker.context.out);
    for (;;) tracker.run_cycle();
}

void game_watch_thread(std::string db_path, SharedLiveState live, Shared<AppSettings> settings) {
    ReaderGameSource source;
    MatchTracker tracker(source, TrackerContext{std::move(db_path), std::move(live), std::move(settings),
                                                system_tracker_clocks(), system_wait_clock(), find_replay_folder,
                                                std::cout});
    run_game_watch(tracker);
}

}  // namespace tarvo
