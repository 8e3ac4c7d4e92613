#include "main/network_loop.h"

#include <utility>
#include <vector>

#include "common/standard_streams.h"
#include "common/text.h"
#include "games/history_edits.h"
#include "games/history_queries.h"
#include "games/history_schema.h"
#include "main/service_lookups.h"
#include "mem/watch/live_queries.h"
#include "meta/meta_feed.h"
#include "overlay_http/overlay_supervisor.h"
#include "w3c/head_to_head.h"

namespace tarvo {

namespace {

constexpr std::uint32_t kRatingPageSize = 1;
constexpr std::uint32_t kFormPageSize = 5;
constexpr std::uint32_t kResolutionPageSize = 5;
constexpr std::string_view kLadderRealm = "w3champions";

// The loop's store work waits kShortBusyTimeout at most for a lock held
// elsewhere: what fails is asked again next cycle.
//
// The ladder match ids the history holds; none when they cannot be read now
// (the step that needs them waits for the next cycle).
std::optional<std::set<std::string>> known_match_ids(const std::string& db_path) {
    StoreConnection store = open_history_to_read(db_path, kShortBusyTimeout);
    if (store.empty_history) return std::set<std::string>{};
    if (!store.db) return std::nullopt;
    Result<std::set<std::string>> ids = games_known_match_ids(*store.db);
    if (!ids) return std::nullopt;
    return std::move(*ids);
}

// Before the ladder has processed a game, the newest match of the pair is an
// earlier meeting, which another row already carries. The id on the game's
// own row does not count: step 8 may have stored this very match there. A
// store that cannot be read tells nothing: the match counts as stored.
bool stored_on_another_row(const std::string& db_path, const std::string& match_id, std::int64_t row_id) {
    std::optional<std::set<std::string>> known = known_match_ids(db_path);
    if (!known) return true;
    if (!known->contains(match_id)) return false;
    std::optional<GameRow> own = game_by_id(db_path, row_id, kShortBusyTimeout);
    return !own || own->match_id != match_id;
}

GameOutcome ladder_outcome(const Match& match, bool won) {
    if (match_is_draw(match)) return GameOutcome::draw;
    return won ? GameOutcome::win : GameOutcome::loss;
}

}  // namespace

// What step 2 copies under the lock for the rest of the cycle.
struct ServiceLoop::CycleView {
    std::string battle_tag;
    std::optional<std::uint32_t> user_race;
    std::optional<std::pair<std::string, std::string>> matchup;
};

ServiceLoop::ServiceLoop(ServiceContext context) : context_(std::move(context)) {}

void ServiceLoop::start() {
    context_.start_supervisor(std::string(kOverlayHost), context_.live, context_.settings);
    // Fetched once per run, after the supervisor is already serving.
    MetaFeed feed = fetch_meta(*context_.client, context_.feed_base);
    context_.live->lock()->update_feed = std::move(feed);
    current_season_ = fetch_current_season(context_.w3c);
}

void ServiceLoop::run_cycle() {
    if (!current_season_) current_season_ = fetch_current_season(context_.w3c);
    const CycleView view = copy_cycle_view();
    if (current_season_) update_head_to_head(view, *current_season_);
    update_own_ladder(view);
    if (!current_season_) return;
    update_player_stats(*current_season_);
    rate_last_game(*current_season_);
    update_opponent_form(*current_season_);
    resolve_history_rows(*current_season_);
}

ServiceLoop::CycleView ServiceLoop::copy_cycle_view() {
    auto state = context_.live->lock();
    CycleView view;
    for (const MemPlayer& player : state->game_snapshot.players) {
        // A random pick still gives the race the game rolled for the user.
        if (ascii_equal_ignore_case(player.name, state->battle_tag)) {
            view.user_race = player.race;
            break;
        }
    }
    view.battle_tag = state->battle_tag;
    view.matchup = matchup_names(*state);
    return view;
}

void ServiceLoop::update_head_to_head(const CycleView& view, std::uint32_t season) {
    if (!view.matchup) return;
    std::optional<HeadToHeadRecord> record =
        fetch_head_to_head(context_.w3c, view.matchup->first, view.matchup->second, season);
    if (record) context_.live->lock()->h2h = std::move(*record);
}

void ServiceLoop::update_own_ladder(const CycleView& view) {
    if (view.battle_tag.empty()) return;
    if (current_season_) {
        std::optional<GameModeStats> row =
            choose_stats_row(fetch_game_mode_stats(context_.w3c, view.battle_tag, *current_season_), view.user_race);
        if (row) context_.live->lock()->own_ladder_stats = std::move(*row);
    }
    std::optional<Match> ongoing = fetch_ongoing_match(context_.w3c, view.battle_tag);
    if (ongoing) context_.live->lock()->ongoing_match = std::move(*ongoing);
}

void ServiceLoop::update_player_stats(std::uint32_t season) {
    std::vector<PlayerLookup> lookups;
    {
        auto state = context_.live->lock();
        lookups = players_to_look_up(state->game_snapshot.players, state->player_stats);
    }
    // A player without a chosen row gets no entry and is asked again next cycle.
    for (const PlayerLookup& lookup : lookups) {
        std::optional<GameModeStats> row =
            choose_stats_row(fetch_game_mode_stats(context_.w3c, lookup.name, season), lookup.race);
        if (row) context_.live->lock()->player_stats.insert_or_assign(lookup.name, std::move(*row));
    }
}

void ServiceLoop::rate_last_game(std::uint32_t season) {
    std::optional<GameRow> row;
    {
        auto state = context_.live->lock();
        const std::optional<LastGame>& last = state->last_game;
        if (last && !last->mmr_gain && last->game.realm == kLadderRealm && !last->game.opponent.empty())
            row = last->game;
    }
    if (!row) return;

    // Nothing found changes nothing: the request is repeated next cycle.
    std::optional<MatchSearch> page =
        fetch_match_history(context_.w3c, row->my_tag, row->opponent, season, kRatingPageSize);
    if (!page || page->matches.empty()) return;
    const Match& match = page->matches.front();
    if (match.id && stored_on_another_row(context_.db_path, *match.id, row->id)) return;
    const MatchPlayer* player = find_match_player(match, row->my_tag);
    if (player == nullptr) return;
    const std::optional<double> rating = player->currentMmr ? player->currentMmr : player->oldMmr;
    const std::optional<double> gain = player->mmrGain;

    // The game-watch thread may have published a newer game during the request.
    auto still_last = [&](LiveState& state) { return state.last_game && state.last_game->game.id == row->id; };
    if (!still_last(*context_.live->lock())) return;
    // Stored before it is shown: a rating the store did not take is asked for
    // again next cycle. One it refuses for good is shown all the same, with
    // its line, and so never asked for again.
    if (rating && gain) {
        std::optional<StoreFailure> failure =
            game_set_mmr(context_.db_path, row->id, *rating, *gain, kShortBusyTimeout);
        if (failure && failure->may_pass) return;
        if (failure) refused_for_good(*failure);
        else write_landed();
    }
    auto state = context_.live->lock();
    if (still_last(*state)) {
        state->last_game->mmr = rating;
        state->last_game->mmr_gain = gain;
    }
}

void ServiceLoop::update_opponent_form(std::uint32_t season) {
    std::optional<std::string> opponent;
    {
        auto state = context_.live->lock();
        opponent = opponent_name(*state);
        const std::optional<OpponentForm>& form = state->opponent_form;
        if (opponent && form && ascii_equal_ignore_case(form->name, *opponent)) return;
    }
    if (!opponent) return;
    std::optional<MatchSearch> page = fetch_match_history(context_.w3c, *opponent, std::nullopt, season, kFormPageSize);
    if (!page) return;
    // Replaced even without results, so the same opponent is not asked again.
    OpponentForm form{*opponent, match_results_for(page->matches, *opponent)};
    context_.live->lock()->opponent_form = std::move(form);
}

void ServiceLoop::refused_for_good(const StoreFailure& failure) {
    results_paused_until_ = context_.clock.now() + kRefusedStorePause;
    if (refusal_said_ == failure.reason) return;
    refusal_said_ = failure.reason;
    write_stderr_line("games: ladder results and ratings cannot be stored: " + failure.reason +
                      " (results are asked for again in a minute)");
}

bool ServiceLoop::results_paused() {
    return results_paused_until_ && context_.clock.now() < *results_paused_until_;
}

void ServiceLoop::resolve_history_rows(std::uint32_t season) {
    if (results_paused()) return;
    // Rows or ids that cannot be read now leave the step, and the order it
    // remembers, for the next cycle: an unread store is not an empty one.
    std::optional<std::set<std::string>> known = known_match_ids(context_.db_path);
    if (!known) return;
    std::set<std::string>& known_ids = *known;
    Result<std::vector<GameRow>> unresolved =
        games_unresolved(context_.db_path, resolution_.fetch_limit(), kShortBusyTimeout);
    if (!unresolved) return;
    std::vector<GameRow> rows = resolution_.order(std::move(*unresolved));
    std::uint32_t requests = 0;
    for (const GameRow& row : rows) {
        if (requests == kResolutionsPerCycle || results_paused()) break;
        if (row.opponent.empty()) {
            resolution_.tried_without_result(row.id);
            continue;
        }
        ++requests;
        if (resolve_row(row, season, known_ids)) resolution_.resolved(row.id);
        else resolution_.tried_without_result(row.id);
    }
}

bool ServiceLoop::resolve_row(const GameRow& row, std::uint32_t season, std::set<std::string>& known_ids) {
    std::optional<MatchSearch> page =
        fetch_match_history(context_.w3c, row.my_tag, row.opponent, season, kResolutionPageSize);
    if (!page) return false;
    const Match* fresh = nullptr;
    for (const Match& match : page->matches) {
        if (match.id && !known_ids.contains(*match.id)) {
            fresh = &match;
            break;
        }
    }
    if (fresh == nullptr) return false;
    const MatchPlayer* player = find_match_player(*fresh, row.my_tag);
    if (player == nullptr || !player->won) return false;
    std::optional<StoreFailure> failure = game_set_result_and_match(
        context_.db_path, row.id, ladder_outcome(*fresh, *player->won), *fresh->id, kShortBusyTimeout);
    if (failure) {
        if (!failure->may_pass) refused_for_good(*failure);
        return false;
    }
    write_landed();
    // Two rows against one opponent must not take the same match.
    known_ids.insert(*fresh->id);
    return true;
}

void run_service_loop(ServiceContext context) {
    WaitClock& clock = context.clock;
    ServiceLoop loop(std::move(context));
    loop.start();
    for (;;) {
        loop.run_cycle();
        // After the cycle's last request: a slow cycle delays the next one.
        clock.sleep_for(kServicePeriod);
    }
}

void network_loop(std::string db_path, SharedLiveState live, Shared<AppSettings> settings) {
    auto client = std::make_shared<HttpClient>();
    W3cConfig w3c = w3c_config_from_env(client);
    run_service_loop(ServiceContext{
        std::move(db_path), std::move(live), std::move(settings), std::move(client), std::move(w3c),
        std::string(META_BASE), system_wait_clock(),
        [](std::string host, SharedLiveState shared_live, Shared<AppSettings> shared_settings) {
            start_overlay_server(std::move(host), std::move(shared_live), std::move(shared_settings));
        }});
}

}  // namespace tarvo
