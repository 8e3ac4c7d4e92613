// The background service loop against a fake ladder and update server: what
// it asks, in which order, and what it keeps of the answers.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "games/history_fixture.h"
#include "games/history_queries.h"
#include "http/url_text.h"
#include "main/network_loop.h"
#include "support/fake_http_server.h"
#include "support/manual_wait_clock.h"
#include "support/mem_players.h"
#include "support/store_connections.h"
#include "support/store_hold.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using test::lineup_player;
using test::ManualWaitClock;
using test::StopWaiting;

// Builds the exact target the loop should ask for one player's game-mode statistics. The order
// checks compare whole strings, so the query's parameters must appear in the loop's own order and
// with its values. The tag is percent-encoded, so "Me#1" goes out as "Me%231" and its '#' does not
// start a URL fragment. Season 21 is the largest id in the list SetUp serves, though not its last
// entry.
std::string stats_target(const std::string& tag) {
    return "/api/players/" + percent_encode_component(tag) + "/game-mode-stats?gateWay=20&season=21";
}

// Target of the ongoing-match lookup. It carries no gateway or season, and the season test shows
// it is the one request a cycle makes while no season is known.
std::string ongoing_target(const std::string& tag) { return "/api/matches/ongoing/" + percent_encode_component(tag); }

// Target of a match search from offset 0. In these tests the page size tells the uses apart: 100
// for the head-to-head record, 1 for the last game's rating, and 5 for a row's result and for the
// opponent's recent form. With no opponent, as for Foe#2's form, the opponentId parameter is left
// off.
std::string search_target(const std::string& player, const std::optional<std::string>& opponent, int page_size) {
    std::string target = "/api/matches/search?playerId=" + percent_encode_component(player) +
                         "&gateway=20&season=21&offset=0&pageSize=" + std::to_string(page_size);
    if (opponent) target += "&opponentId=" + percent_encode_component(*opponent);
    return target;
}

// The start asks for these three paths in this order (see kStartRequests). The seasons path lies
// under the ladder base and the other two under the meta base that make_context sets.
const std::string kSeasonsTarget = "/api/ladder/seasons";
const std::string kInfoTarget = "/meta/info.json";
const std::string kChangelogTarget = "/meta/changelog.json";

// One match player; `more` adds further members ("\"mmrGain\":12").
std::string player_json(const std::string& tag, std::optional<bool> won, const std::string& more = "") {
    // Builds one player object by hand. A missing `won` leaves that member out, which the NoFlag#3
    // page uses to give a match that holds no result for the user.
    std::string text = R"({"battleTag":")" + tag + "\"";
    if (won) text += std::string(R"(,"won":)") + (*won ? "true" : "false");
    if (!more.empty()) text += "," + more;
    return text + "}";
}

// A one-versus-one match of two players given as player_json texts.
std::string match_json(const std::string& id, const std::string& first, const std::string& second) {
    // The first text becomes the only player of the first team and the second text the only player
    // of the second team, so match_json(id, user, foe) puts the user on team 0 as play_solo does.
    // When both players have `won` false, the test for draws expects the row to be stored as a
    // draw.
    return R"({"id":")" + id + R"(","teams":[{"players":[)" + first + R"(]},{"players":[)" + second + "]}]}";
}

// Wraps the matches in a search page whose count equals the number given. An empty vector gives
// {"matches":[],"count":0}, the page of an opponent never met.
std::string page_json(const std::vector<std::string>& matches) {
    std::string text = R"({"matches":[)";
    for (std::size_t i = 0; i < matches.size(); ++i) text += (i > 0 ? "," : "") + matches[i];
    return text + R"(],"count":)" + std::to_string(matches.size()) + "}";
}

// A reply with the given body and status 200 unless another status is passed, as the
// failing-service tests do with 500 and 503.
FakeHttpReply json(std::string body, int status = 200) {
    FakeHttpReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

// The manual clock that also notes how many requests had arrived at each
// pause, so that a test can tell the cycles' requests apart.
class CycleClock : public ManualWaitClock {
public:
    // ManualWaitClock allows `sleeps_allowed` pauses, and the pause after them throws StopWaiting;
    // that throw is how run_cycles ends the otherwise endless loop. The clock only reads the
    // server, which the fixture declares before `clock` and so destroys after it.
    CycleClock(const FakeHttpServer& server, std::size_t sleeps_allowed)
        : ManualWaitClock(sleeps_allowed), server_(server) {}
    // Records the request count before handing on to ManualWaitClock, so the pause that throws is
    // marked too. Three cycles give three marks, such as {11, 13, 15}, one at the end of each
    // cycle. Recording the count after the call would lose the end of the last cycle.
    void sleep_for(std::chrono::milliseconds duration) override {
        marks.push_back(server_.requests().size());
        ManualWaitClock::sleep_for(duration);
    }
    // The requests recorded at each pause. Entry n-1 is where cycle n ended, counted from the
    // server's first request and not from the start of this run.
    std::vector<std::size_t> marks;

private:
    const FakeHttpServer& server_;
};

// Records what the supervisor starter was called with. requests_before checks that it ran before
// any request went out, and same_records checks that it got the fixture's own live state and
// settings.
struct SupervisorStartCall {
    std::string host;
    std::size_t requests_before = 0;
    bool same_records = false;
};

// Each test gets its own temporary store, fake server and shared state. run_service_loop runs in
// the test's own thread until the clock throws, so every check after run_cycles reads what the
// loop left behind.
class ServiceLoopTest : public ::testing::Test {
protected:
    // The start always makes these three requests.
    static constexpr std::size_t kStartRequests = 3;

    // Gives the three start requests a default answer: an info message that the first test reads
    // back as "hello", an empty changelog, and a season list. Tests that need other answers
    // replace a target's reply afterwards.
    void SetUp() override {
        http_global_init();
        server.reply(kInfoTarget, json(R"({"message":"hello","links":[]})"));
        server.reply(kChangelogTarget, json(R"({"latest":"0.3.0","entries":[]})"));
        server.reply(kSeasonsTarget, json(R"([{"id":20},{"id":21},{"id":3}])"));
        // The schema is in place before the tests seed rows.
        test::history_connection(folder.db());
    }

    // Builds the context for one run. The client is new each run, so it picks up client_timeout,
    // which the silent-server test lowers to 300 ms before it runs. The ladder base ends in /api
    // and the meta base in /meta, which is why the targets above start with those paths. The
    // supervisor starter only records its call and starts nothing.
    ServiceContext make_context(WaitClock& clock) {
        HttpClientOptions options;
        options.connect_timeout = 2000ms;
        options.timeout = client_timeout;
        auto client = std::make_shared<HttpClient>(options);
        W3cConfig w3c;
        w3c.api_base = server.base_url() + "/api";
        w3c.client = client;
        return ServiceContext{folder.db(), live, settings, client, w3c, server.base_url() + "/meta", clock,
                              [this](std::string host, SharedLiveState shared_live, Shared<AppSettings> shared) {
                                  // same_records compares the passed live state and settings with
                                  // the fixture's own using ==. requests_before is 0 only if no
                                  // request went out before this call.
                                  supervisor_starts.push_back(
                                      {host, server.requests().size(), shared_live == live && shared == settings});
                              }};
    }

    // The start and `cycles` cycles: the clock ends the loop at the pause
    // after the last one.
    void run_cycles(std::size_t cycles) {
        // Counts the requests made before this run. When a test runs the loop twice,
        // cycle_targets(1) then starts after this run's own start requests and not after the first
        // run's.
        run_start = server.requests().size();
        // A new clock for each run resets the marks and the recorded sleeps. For example,
        // run_cycles(3) allows two pauses, the third pause throws, and the two recorded sleeps are
        // what the season test checks.
        clock = std::make_unique<CycleClock>(server, cycles - 1);
        // The loop has no other way out, so the throw is expected. If a run ends any other way it
        // fails here, and the mark count then shows how many cycles reached their pause.
        EXPECT_THROW(run_service_loop(make_context(*clock)), StopWaiting);
        ASSERT_EQ(clock->marks.size(), cycles);
    }

    // Copies the recorded targets in the range [from, to) and stops early if fewer requests were
    // recorded.
    std::vector<std::string> targets(std::size_t from, std::size_t to) const {
        std::vector<RecordedRequest> requests = server.requests();
        std::vector<std::string> out;
        for (std::size_t i = from; i < to && i < requests.size(); ++i) out.push_back(requests[i].target);
        return out;
    }

    // The requests of cycle 1, 2, ... of the last run.
    std::vector<std::string> cycle_targets(std::size_t cycle) const {
        // Cycle 1 begins after this run's three start requests, and every later cycle begins at
        // the previous mark. With run_start 0 and marks {11, 13}, cycle 1 is requests 3 to 10 and
        // cycle 2 is requests 11 and 12.
        std::size_t from = cycle == 1 ? run_start + kStartRequests : clock->marks[cycle - 2];
        return targets(from, clock->marks[cycle - 1]);
    }

    // Counts how often a target appears, for requests that may come more than once in a cycle.
    int count(const std::vector<std::string>& list, const std::string& target) const {
        return static_cast<int>(std::count(list.begin(), list.end(), target));
    }

    // Opens a separate read-write connection for each row, so none of the test's connections is
    // open while the loop runs. Returns the new row's id.
    int64_t seed(const test::SeedGame& game) {
        SQLite::Database db(folder.db(), SQLite::OPEN_READWRITE);
        return test::seed_game(db, game);
    }

    // The user Me#1 on team 0 against Foe#2 on team 1.
    void play_solo(std::uint32_t my_race = 2, std::uint32_t foe_race = 4) {
        // Sets the shared state the way the game-watch side would: the user's tag and an in-game
        // lineup of two players. The default races 2 and 4 match the race of the statistics rows
        // that the first test serves for each player.
        auto state = live->lock();
        state->battle_tag = "Me#1";
        state->game_snapshot.in_game = true;
        state->game_snapshot.players = {lineup_player("Me#1", 0, 0, my_race), lineup_player("Foe#2", 1, 1, foe_race)};
    }

    // The finished ladder game of `row` as the last game.
    void finish_on_ladder(int64_t row) {
        // Reads the row back through the store, so the last game holds exactly what the loop will
        // compare with the store. The other fields of LastGame start empty, so any rating seen
        // later came from the loop.
        std::optional<GameRow> game = game_by_id(folder.db(), row, kBusyTimeout);
        ASSERT_TRUE(game);
        live->lock()->last_game = LastGame{*game, std::nullopt, std::nullopt, {}};
    }

    // Reads one column of a row directly from the store and returns nullopt for SQL NULL. The
    // column name is put into the query text because an SQLite placeholder can stand only for a
    // value.
    std::optional<double> stored_mmr(int64_t row, const char* column = "mmr") {
        SQLite::Database db(folder.db());
        SQLite::Statement query(db, std::string("SELECT ") + column + " FROM games WHERE id = ?");
        query.bind(1, row);
        EXPECT_TRUE(query.executeStep());
        if (query.getColumn(0).isNull()) return std::nullopt;
        return query.getColumn(0).getDouble();
    }

    // Declared first, so the store's folder outlives every other member.
    test::TempFolder folder;
    FakeHttpServer server;
    SharedLiveState live = make_shared_guarded<LiveState>();
    Shared<AppSettings> settings = make_shared_guarded<AppSettings>();
    // Read by make_context, so a change takes effect at the next run_cycles.
    std::chrono::milliseconds client_timeout = 5000ms;
    // Replaced at each run; cycle_targets reads only the marks of the last run.
    std::unique_ptr<CycleClock> clock;
    std::size_t run_start = 0;  // requests before the last run
    std::vector<SupervisorStartCall> supervisor_starts;
};

TEST_F(ServiceLoopTest, StartOrderAndTheRequestsOfOneSoloCycle) {
    play_solo();
    // A finished ladder game with no result. It is both the last game, whose rating is asked for,
    // and the unresolved row that the results request fills in.
    int64_t row = seed({.started_at = 1000, .ended_at = 1900, .realm = "w3champions"});
    finish_on_ladder(row);

    // The user's win, with currentMmr 1612 and mmrGain 12. It is the only match on the rating
    // page, so these two numbers end up on the last game and in its stored row.
    const std::string won_m9 = match_json("m9", player_json("Me#1", true, R"("currentMmr":1612,"mmrGain":12)"),
                                          player_json("Foe#2", false));
    const std::string lost_m8 = match_json("m8", player_json("Me#1", false), player_json("Foe#2", true));
    // The head-to-head page holds one win and one loss for the user, which gives the record of one
    // win and one loss checked below.
    server.reply(search_target("Me#1", "Foe#2", 100), json(page_json({won_m9, lost_m8})));
    server.reply(stats_target("Me#1"), json(R"([{"gameMode":1,"race":2,"mmr":1600,"wins":5,"losses":1}])"));
    server.reply(ongoing_target("Me#1"), json(R"({"id":"live","mapName":"Echo Isles","teams":[]})"));
    server.reply(stats_target("Foe#2"), json(R"([{"gameMode":1,"race":4,"mmr":1550,"wins":3,"losses":3}])"));
    server.reply(search_target("Me#1", "Foe#2", 1), json(page_json({won_m9})));
    // Foe#2's own last five matches, newest first. Foe#2 lost m9 and won m8, so the form checked
    // below reads {false, true} from Foe#2's side.
    server.reply(search_target("Foe#2", std::nullopt, 5), json(page_json({won_m9, lost_m8})));
    // The results page for the unresolved row. Its newest match, m9, is the user's win, so the row
    // gets result "win" and match id m9.
    server.reply(search_target("Me#1", "Foe#2", 5), json(page_json({won_m9, lost_m8})));

    run_cycles(1);

    ASSERT_EQ(supervisor_starts.size(), 1u);
    EXPECT_EQ(supervisor_starts[0].host, "127.0.0.1");
    EXPECT_EQ(supervisor_starts[0].requests_before, 0u) << "the supervisor starts before the first request";
    EXPECT_TRUE(supervisor_starts[0].same_records);
    EXPECT_EQ(targets(0, kStartRequests), (std::vector<std::string>{kInfoTarget, kChangelogTarget, kSeasonsTarget}));
    // The order of one cycle: head-to-head, own statistics, ongoing match, one lookup for each
    // lineup player not yet known, the last game's rating, the opponent's form, and then results
    // for unresolved rows.
    EXPECT_EQ(cycle_targets(1), (std::vector<std::string>{
                                    search_target("Me#1", "Foe#2", 100),  // head-to-head
                                    stats_target("Me#1"),
                                    ongoing_target("Me#1"),
                                    stats_target("Me#1"),  // the user is a lineup player too
                                    stats_target("Foe#2"),
                                    search_target("Me#1", "Foe#2", 1),  // the last game's rating
                                    search_target("Foe#2", std::nullopt, 5),
                                    search_target("Me#1", "Foe#2", 5),  // the unresolved row
                                }));

    auto state = live->lock();
    EXPECT_EQ(state->update_feed.info->message, "hello");
    EXPECT_EQ(state->h2h, (HeadToHeadRecord{"Me#1", "Foe#2", 1, 1}));
    ASSERT_TRUE(state->own_ladder_stats);
    EXPECT_EQ(state->own_ladder_stats->mmr, 1600.0);
    ASSERT_TRUE(state->ongoing_match);
    EXPECT_EQ(state->ongoing_match->mapName, "Echo Isles");
    // Both lineup players are now known: the user from the repeated lookup and Foe#2 from its own
    // lookup.
    ASSERT_EQ(state->player_stats.size(), 2u);
    EXPECT_EQ(state->player_stats.at("Foe#2").mmr, 1550.0);
    EXPECT_EQ(state->last_game->mmr, 1612.0);
    EXPECT_EQ(state->last_game->mmr_gain, 12.0);
    ASSERT_TRUE(state->opponent_form);
    EXPECT_EQ(state->opponent_form->name, "Foe#2");
    EXPECT_EQ(state->opponent_form->results, (std::vector<bool>{false, true}));

    EXPECT_EQ(stored_mmr(row), 1612.0);
    EXPECT_EQ(stored_mmr(row, "mmr_gain"), 12.0);
    std::optional<GameRow> stored = game_by_id(folder.db(), row, kBusyTimeout);
    EXPECT_EQ(stored->result, "win");
    EXPECT_EQ(stored->match_id, "m9");
}

TEST_F(ServiceLoopTest, AnUnknownSeasonIsAskedEveryCycleAndAKnownOneNeverAgain) {
    play_solo();
    // Every seasons request in the first run fails with 503.
    server.reply(kSeasonsTarget, json("", 503));
    run_cycles(3);
    // The start asks once, and each cycle asks again while the season is unknown.
    EXPECT_EQ(count(targets(0, kStartRequests), kSeasonsTarget), 1);
    for (std::size_t cycle = 1; cycle <= 3; ++cycle) {
        // Without a season the ongoing match is all the loop asks for.
        EXPECT_EQ(cycle_targets(cycle), (std::vector<std::string>{kSeasonsTarget, ongoing_target("Me#1")}))
            << "cycle " << cycle;
    }
    // Three cycles pause twice, each time for 5000 ms.
    EXPECT_EQ(clock->sleeps(), (std::vector<std::chrono::milliseconds>{5000ms, 5000ms}));

    // The second run gets a list that holds the season. Only its start asks for seasons, so the
    // whole run counts one seasons request.
    server.reply(kSeasonsTarget, json(R"([{"id":21}])"));
    std::size_t before = server.requests().size();
    run_cycles(3);
    EXPECT_EQ(count(targets(before, server.requests().size()), kSeasonsTarget), 1);
    EXPECT_EQ(clock->sleeps(), (std::vector<std::chrono::milliseconds>{5000ms, 5000ms}));
}

TEST_F(ServiceLoopTest, TheSeasonFoundInTheFirstCycleIsUsedAtOnce) {
    play_solo();
    // The start's request fails; from then on the list is there.
    FakeHttpReply failing = json("", 500);
    // The reply replaces itself before answering, so the start's request gets 500 and every later
    // seasons request gets the list.
    failing.before_answer = [&] { server.reply(kSeasonsTarget, json(R"([{"id":21}])")); };
    server.reply(kSeasonsTarget, failing);
    run_cycles(2);
    // Two seasons requests in all: the start's failed request and cycle 1's successful one.
    EXPECT_EQ(count(targets(0, server.requests().size()), kSeasonsTarget), 2);
    EXPECT_EQ(count(cycle_targets(1), stats_target("Me#1")), 2) << "own statistics and the lineup lookup";
    // Once found, the season is kept, so cycle 2 does not ask for it.
    EXPECT_EQ(count(cycle_targets(2), kSeasonsTarget), 0);
}

TEST_F(ServiceLoopTest, KnownPlayersAreNotAskedAgainAndAnEmptyTagAsksNothingAboutTheUser) {
    play_solo();
    {
        auto state = live->lock();
        // Both players count as known before the cycle, so neither lineup lookup is made.
        state->player_stats["Me#1"] = GameModeStats{};
        state->player_stats["Foe#2"] = GameModeStats{};
    }
    run_cycles(1);
    std::vector<std::string> cycle = cycle_targets(1);
    EXPECT_EQ(count(cycle, stats_target("Foe#2")), 0);
    EXPECT_EQ(count(cycle, stats_target("Me#1")), 1) << "the user's own statistics are asked every cycle";

    // Watching two others: their matchup and the one player not yet known.
    {
        auto state = live->lock();
        // With an empty tag there are no own-statistics or ongoing-match requests. The
        // head-to-head is asked between the first two human players.
        state->battle_tag = "";
        MemPlayer computer = lineup_player("Computer", 1, 2, 3);
        // The AI player is left out of the lookups, so its name is never asked for.
        computer.is_ai = true;
        state->game_snapshot.players = {lineup_player("A#1", 0, 0, 1), lineup_player("B#2", 1, 1, 2), computer};
        // Replacing the map leaves only A#1 known, so B#2 gets the one lookup.
        state->player_stats = {{"A#1", GameModeStats{}}};
    }
    run_cycles(1);
    EXPECT_EQ(cycle_targets(1), (std::vector<std::string>{search_target("A#1", "B#2", 100), stats_target("B#2")}));
}

TEST_F(ServiceLoopTest, RandomPicksAreLookedUpWithoutARaceButTheUsersOwnRowUsesTheLineupRace) {
    play_solo(3, 1);
    // Every lineup player picked random, the user included.
    for (MemPlayer& player : live->lock()->game_snapshot.players) player.picked_random = true;
    // Two mode-1 rows, race 3 at 1400 and race 1 at 1700, and one mode-2 row at 1900.
    const std::string rows =
        R"([{"gameMode":1,"race":3,"mmr":1400,"wins":1,"losses":0},
            {"gameMode":1,"race":1,"mmr":1700,"wins":6,"losses":4},
            {"gameMode":2,"race":3,"mmr":1900,"wins":50,"losses":50}])";
    server.reply(stats_target("Me#1"), json(rows));
    server.reply(stats_target("Foe#2"), json(rows));
    run_cycles(1);
    auto state = live->lock();
    // The user's own row follows lineup race 3, even though the pick was random.
    EXPECT_EQ(state->own_ladder_stats->mmr, 1400.0);
    // Without a race, the lookup gives the 1700 row; the 1900 row of mode 2 is passed over.
    EXPECT_EQ(state->player_stats.at("Foe#2").mmr, 1700.0);
    // Unlike the own row, the user's lineup entry is also looked up as a random pick.
    EXPECT_EQ(state->player_stats.at("Me#1").mmr, 1700.0);
}

TEST_F(ServiceLoopTest, AFailingServiceLeavesEveryFieldAsItWas) {
    play_solo();
    int64_t row = seed({.started_at = 1000, .ended_at = 1900, .realm = "w3champions"});
    finish_on_ladder(row);
    // Values set before the run that every failed request must leave as they are.
    const HeadToHeadRecord h2h{"Me#1", "Foe#2", 4, 2};
    GameModeStats own;
    own.mmr = 1500.0;
    Match ongoing;
    ongoing.id = "before";
    {
        auto state = live->lock();
        state->h2h = h2h;
        state->own_ladder_stats = own;
        state->ongoing_match = ongoing;
        state->opponent_form = OpponentForm{"Someone#3", {true}};
    }
    // Every request of a solo cycle answers with 500.
    for (const std::string& target :
         {search_target("Me#1", "Foe#2", 100), stats_target("Me#1"), ongoing_target("Me#1"), stats_target("Foe#2"),
          search_target("Me#1", "Foe#2", 1), search_target("Foe#2", std::nullopt, 5),
          search_target("Me#1", "Foe#2", 5)}) {
        server.reply(target, json("{}", 500));
    }
    run_cycles(2);

    // Every request of both cycles was made, and failed.
    EXPECT_EQ(cycle_targets(2).size(), 8u);
    auto state = live->lock();
    EXPECT_EQ(state->h2h, h2h);
    EXPECT_EQ(state->own_ladder_stats, own);
    EXPECT_EQ(state->ongoing_match, ongoing);
    // A failed lookup adds no entry, so both players are asked again in each cycle. That is why
    // cycle 2 still makes all eight requests.
    EXPECT_TRUE(state->player_stats.empty());
    EXPECT_EQ(state->opponent_form->name, "Someone#3");
    EXPECT_EQ(state->opponent_form->results, std::vector<bool>{true});
    // The failed pages give neither a rating nor a result.
    EXPECT_FALSE(state->last_game->mmr);
    EXPECT_FALSE(state->last_game->mmr_gain);
    EXPECT_FALSE(game_by_id(folder.db(), row, kBusyTimeout)->result);
}

TEST_F(ServiceLoopTest, AServerThatNeverAnswersDelaysTheCycleButNotTheRestOfIt) {
    // Each silent request costs the loop 300 ms, not the fixture's 5000 ms, before it goes on.
    client_timeout = 300ms;
    play_solo();
    FakeHttpReply silent;
    silent.never_answer = true;
    // The head-to-head and own-statistics requests never answer.
    server.reply(search_target("Me#1", "Foe#2", 100), silent);
    server.reply(stats_target("Me#1"), silent);
    server.reply(ongoing_target("Me#1"), json(R"({"id":"live","teams":[]})"));
    run_cycles(2);
    // The request after the silent ones was still made, and its answer was stored.
    EXPECT_EQ(live->lock()->ongoing_match->id, "live");
    // In cycle 2 the own-statistics target is asked twice again, because the lookup that timed out
    // left Me#1 unknown. The cycle still went on to Foe#2.
    EXPECT_EQ(count(cycle_targets(2), stats_target("Me#1")), 2);
    EXPECT_EQ(count(cycle_targets(2), stats_target("Foe#2")), 1);
}

// One rating case. The page served holds a single match, m1, with `me` as its first player, and
// the flags say which stored row, if any, already holds m1.
struct RatingCase {
    const char* name;
    std::string me;                           // the user's player_json in the page's match
    bool match_on_other_row = false;          // the page's match id is stored on an older row
    bool match_on_own_row = false;            // ... or on the last game's own row
    std::optional<double> mmr, gain;          // expected in the last game
    std::optional<double> stored_mmr;         // expected in the store
};

TEST_F(ServiceLoopTest, TheLastGamesRatingIsTakenOnlyFromAMatchNoOtherRowHolds) {
    // currentMmr is taken over oldMmr, and oldMmr is used when there is no current one. A match
    // without a gain is shown but not written. m1 on an older row means the page holds an earlier
    // meeting, so nothing is taken. m1 on the last game's own row is this game. A page without the
    // user gives nothing.
    const RatingCase cases[] = {
        {"current rating", player_json("Me#1", true, R"("currentMmr":1612,"oldMmr":1600,"mmrGain":12)"), false,
         false, 1612.0, 12.0, 1612.0},
        {"old rating without a current one", player_json("Me#1", true, R"("oldMmr":1600,"mmrGain":-8)"), false,
         false, 1600.0, -8.0, 1600.0},
        {"no gain: shown, not stored", player_json("Me#1", true, R"("currentMmr":1612)"), false, false, 1612.0,
         std::nullopt, std::nullopt},
        {"an earlier meeting stored on another row", player_json("Me#1", true, R"("currentMmr":1612,"mmrGain":12)"),
         true, false, std::nullopt, std::nullopt, std::nullopt},
        {"this game's own match", player_json("Me#1", true, R"("currentMmr":1612,"mmrGain":12)"), false, true,
         1612.0, 12.0, 1612.0},
        {"the user is not in the match", player_json("Other#5", true, R"("currentMmr":1612,"mmrGain":12)"), false,
         false, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const RatingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty games table, so an earlier case's m1 row cannot count.
        SQLite::Database(folder.db(), SQLite::OPEN_READWRITE).exec("DELETE FROM games");
        // An older finished row, which holds m1 only in the other-row case.
        seed({.started_at = 10, .ended_at = 20, .result = "win", .realm = "w3champions",
              .match_id = c.match_on_other_row ? std::optional<std::string>("m1") : std::nullopt});
        // The last game, which holds m1 only in the own-row case. Both rows already have a result,
        // so neither waits for one.
        int64_t row = seed({.started_at = 1000, .ended_at = 1900, .result = "loss", .realm = "w3champions",
                            .match_id = c.match_on_own_row ? std::optional<std::string>("m1") : std::nullopt});
        finish_on_ladder(row);
        // The rating request asks for a single match between the two players.
        server.reply(search_target("Me#1", "Foe#2", 1),
                     json(page_json({match_json("m1", c.me, player_json("Foe#2", false))})));

        run_cycles(1);
        {
            auto state = live->lock();
            EXPECT_EQ(state->last_game->mmr, c.mmr);
            EXPECT_EQ(state->last_game->mmr_gain, c.gain);
        }
        EXPECT_EQ(stored_mmr(row), c.stored_mmr);
    }
}

// Another program holds the store's write lock when the rating arrives: it is
// neither shown nor lost; the next cycle asks again and stores it.
TEST_F(ServiceLoopTest, ARatingTheStoreDidNotTakeIsAskedForAgainNextCycle) {
    int64_t row = seed({.started_at = 1000, .ended_at = 1900, .result = "win", .realm = "w3champions"});
    finish_on_ladder(row);
    server.reply(search_target("Me#1", "Foe#2", 1),
                 json(page_json({match_json("m1", player_json("Me#1", true, R"("currentMmr":1612,"mmrGain":12)"),
                                            player_json("Foe#2", false))})));
    // Another connection holds the store's write lock during the first run.
    auto hold = std::make_unique<test::StoreHold>(folder.db(), test::StoreHold::Kind::blocks_writes);
    run_cycles(1);
    // The gain is not shown while it could not be stored, so the next cycle still has a reason to
    // ask for it.
    EXPECT_FALSE(live->lock()->last_game->mmr_gain);
    // Released before the second run, so that run's write can go through.
    hold.reset();
    EXPECT_FALSE(stored_mmr(row));

    run_cycles(1);
    // The second run asks again, stores 1612 and shows the gain.
    EXPECT_EQ(live->lock()->last_game->mmr_gain, 12.0);
    EXPECT_EQ(stored_mmr(row), 1612.0);
}

// A store that refuses the loop's writes for good (here a trigger; a file the
// user cannot write refuses the same way): one line says so, and the results
// are not asked for again until a minute has passed; a rating is shown all
// the same and never asked for again.
TEST_F(ServiceLoopTest, AStoreThatRefusesWritesForGoodIsSaidOnceAndAskedAgainAfterAPause) {
    // The single line that each run prints; the second run prints it again.
    const std::string line =
        "games: ladder results and ratings cannot be stored: refused (results are asked for again in a minute)\n";
    // An unresolved row; the page below holds the win that would resolve it if the store took the
    // write.
    seed({.started_at = 500, .ended_at = 900});
    server.reply(search_target("Me#1", "Foe#2", 5),
                 json(page_json({match_json("m0", player_json("Me#1", true), player_json("Foe#2", false))})));
    // The trigger aborts every UPDATE on games with "refused", the text that the line quotes.
    SQLite::Database(folder.db(), SQLite::OPEN_READWRITE)
        .exec("CREATE TRIGGER no_updates BEFORE UPDATE ON games BEGIN SELECT RAISE(ABORT, 'refused'); END");
    testing::internal::CaptureStderr();
    // Fourteen cycles pause thirteen times at 5 s each, 65 s of clock time.
    run_cycles(14);  // 65 s
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
    std::vector<std::size_t> result_cycles;
    for (std::size_t cycle = 1; cycle <= 14; ++cycle) {
        if (count(cycle_targets(cycle), search_target("Me#1", "Foe#2", 5)) > 0) result_cycles.push_back(cycle);
    }
    // Cycle 1 asks at 0 s and its write is refused. The next request is in cycle 13, after twelve
    // pauses, or 60 s, the minute the line promises.
    EXPECT_EQ(result_cycles, (std::vector<std::size_t>{1, 13}));

    // A new last game with a rating waiting; its update is refused as well.
    int64_t last = seed({.started_at = 1000, .ended_at = 1900, .result = "win", .realm = "w3champions"});
    finish_on_ladder(last);
    server.reply(search_target("Me#1", "Foe#2", 1),
                 json(page_json({match_json("m1", player_json("Me#1", true, R"("currentMmr":1612,"mmrGain":12)"),
                                            player_json("Foe#2", false))})));
    testing::internal::CaptureStderr();
    run_cycles(3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
    EXPECT_EQ(live->lock()->last_game->mmr_gain, 12.0);
    // Asked once across three cycles: after a refused write, the rating is shown and not asked for
    // again.
    EXPECT_EQ(count(targets(run_start, server.requests().size()), search_target("Me#1", "Foe#2", 1)), 1);
    // The row holds no rating, because the trigger refused it.
    EXPECT_FALSE(stored_mmr(last));
}

TEST_F(ServiceLoopTest, TheRatingIsNotWrittenWhenANewerGameFinishedDuringTheRequest) {
    int64_t row = seed({.started_at = 1000, .ended_at = 1900, .realm = "w3champions"});
    // A newer game on another realm. Once it is the last game, no rating is asked for it.
    int64_t newer = seed({.started_at = 2000, .ended_at = 2900, .realm = "battlenet"});
    finish_on_ladder(row);
    FakeHttpReply page =
        json(page_json({match_json("m1", player_json("Me#1", true, R"("currentMmr":1612,"mmrGain":12)"),
                                   player_json("Foe#2", false))}));
    // The loop holds no lock while it waits, so the game-watch thread can publish meanwhile.
    page.before_answer = [&] { finish_on_ladder(newer); };
    // The page answers only after the newer game has become the last game, so the rating arrives
    // for a game that is no longer last.
    server.reply(search_target("Me#1", "Foe#2", 1), page);

    run_cycles(2);
    EXPECT_EQ(count(targets(0, server.requests().size()), search_target("Me#1", "Foe#2", 1)), 1)
        << "a Battle.net game asks for no rating";
    {
        auto state = live->lock();
        EXPECT_EQ(state->last_game->game.id, newer);
        EXPECT_FALSE(state->last_game->mmr);
        EXPECT_FALSE(state->last_game->mmr_gain);
    }
    // The rating is not written to the older row it was asked for either.
    EXPECT_FALSE(stored_mmr(row));
}

TEST_F(ServiceLoopTest, ResultsADrawAndTwoRowsAgainstOneOpponent) {
    // A resolved row that already holds m-old.
    int64_t known = seed({.started_at = 10, .ended_at = 20, .result = "win", .match_id = "m-old"});
    int64_t older = seed({.started_at = 100, .ended_at = 150});
    // A stored result of "unknown" still counts as unresolved.
    int64_t newer = seed({.started_at = 200, .ended_at = 250, .result = "unknown"});
    // Against Old#4, whose only match, m-old, is already on the known row, so this row stays open.
    int64_t only_known = seed({.started_at = 300, .ended_at = 350, .opponent = "Old#4"});
    // A game that never ended gets no results request.
    int64_t open = seed({.started_at = 400});
    // Neither player won, which the store records as a draw.
    const std::string draw = match_json("m2", player_json("Me#1", false), player_json("Foe#2", false));
    const std::string win = match_json("m1", player_json("Me#1", true), player_json("Foe#2", false));
    // Newest first: the draw m2, then the win m1.
    server.reply(search_target("Me#1", "Foe#2", 5), json(page_json({draw, win})));
    server.reply(search_target("Me#1", "Old#4", 5),
                 json(page_json({match_json("m-old", player_json("Me#1", true), player_json("Old#4", false))})));

    run_cycles(1);
    // One request per row, newest ended row first: Old#4 (ended 350), then the two Foe#2 rows
    // (ended 250 and 150). Each row gets its own request, even when the opponent is the same.
    EXPECT_EQ(cycle_targets(1), (std::vector<std::string>{search_target("Me#1", "Old#4", 5),
                                                          search_target("Me#1", "Foe#2", 5),
                                                          search_target("Me#1", "Foe#2", 5)}));
    // The newer row takes the newest match, m2, and the older row takes the next one, m1.
    EXPECT_EQ(game_by_id(folder.db(), newer, kBusyTimeout)->result, "draw");
    EXPECT_EQ(game_by_id(folder.db(), newer, kBusyTimeout)->match_id, "m2");
    EXPECT_EQ(game_by_id(folder.db(), older, kBusyTimeout)->result, "win");
    EXPECT_EQ(game_by_id(folder.db(), older, kBusyTimeout)->match_id, "m1");
    // Old#4's row stays without a result, because m-old is already on another row.
    EXPECT_FALSE(game_by_id(folder.db(), only_known, kBusyTimeout)->result);
    EXPECT_FALSE(game_by_id(folder.db(), open, kBusyTimeout)->result);
    EXPECT_EQ(game_by_id(folder.db(), known, kBusyTimeout)->match_id, "m-old");
}

// Another tool stored one row's match id as a blob: the ids of the other rows
// still count, so a match already on one row is never put on a second.
TEST_F(ServiceLoopTest, AnIdThatIsNotTextHidesNoOtherStoredMatch) {
    // Holds m1 as text.
    int64_t stored = seed({.started_at = 100, .ended_at = 150, .result = "win", .match_id = "m1"});
    int64_t odd = seed({.started_at = 200, .ended_at = 250, .opponent = "Other#5", .result = "loss"});
    // Stores the odd row's id as a blob literal, a value that is not text.
    SQLite::Database(folder.db(), SQLite::OPEN_READWRITE)
        .exec("UPDATE games SET match_id = X'6D30' WHERE id = " + std::to_string(odd));
    int64_t newer = seed({.started_at = 300, .ended_at = 350});
    server.reply(search_target("Me#1", "Foe#2", 5),
                 json(page_json({match_json("m1", player_json("Me#1", true), player_json("Foe#2", false)),
                                 match_json("m2", player_json("Me#1", false), player_json("Foe#2", true))})));

    run_cycles(1);
    // m1 is skipped because it is already stored, so the newer row takes m2, which the user lost.
    EXPECT_EQ(game_by_id(folder.db(), newer, kBusyTimeout)->match_id, "m2");
    EXPECT_EQ(game_by_id(folder.db(), newer, kBusyTimeout)->result, "loss");
    EXPECT_EQ(game_by_id(folder.db(), stored, kBusyTimeout)->match_id, "m1");
}

// The ladder has not processed the last game yet, so its newest match of the
// pair is an earlier meeting, already on another row. While another program
// holds the store so that even reads fail, the ids stored are unknown, not
// none: no result is asked for and that meeting's rating (one without a gain,
// which is shown without a write) is not shown. Once the store reads again,
// the meeting is known and put on no second row.
TEST_F(ServiceLoopTest, LadderIdsThatCannotBeReadHoldTheResultsAndTheRating) {
    // The earlier meeting, m1, is stored on this row.
    int64_t earlier = seed({.started_at = 100, .ended_at = 150, .result = "win", .realm = "w3champions",
                            .match_id = "m1"});
    // The last game, which the ladder has not processed yet.
    int64_t last = seed({.started_at = 1000, .ended_at = 1900, .realm = "w3champions"});
    finish_on_ladder(last);
    // m1 carries a rating without a gain and answers both the results request and the rating
    // request.
    const std::string meeting =
        match_json("m1", player_json("Me#1", true, R"("currentMmr":1612)"), player_json("Foe#2", false));
    server.reply(search_target("Me#1", "Foe#2", 5), json(page_json({meeting})));
    server.reply(search_target("Me#1", "Foe#2", 1), json(page_json({meeting})));

    // Another connection holds the store so that reads fail during the first run.
    auto hold = std::make_unique<test::StoreHold>(folder.db(), test::StoreHold::Kind::blocks_reads);
    run_cycles(1);
    hold.reset();
    // The stored ids could not be read, so no results request was made. The rating was not shown
    // either, and the last row got no id.
    EXPECT_EQ(count(cycle_targets(1), search_target("Me#1", "Foe#2", 5)), 0) << "no result asked without the ids";
    EXPECT_FALSE(live->lock()->last_game->mmr);
    EXPECT_FALSE(game_by_id(folder.db(), last, kBusyTimeout)->match_id);

    run_cycles(1);
    // The store is readable again, so results are asked for. m1 is found on the earlier row, so
    // neither the last row nor the rating takes it.
    EXPECT_EQ(count(cycle_targets(1), search_target("Me#1", "Foe#2", 5)), 1);
    std::optional<GameRow> row = game_by_id(folder.db(), last, kBusyTimeout);
    EXPECT_FALSE(row->match_id);
    EXPECT_FALSE(row->result);
    EXPECT_FALSE(live->lock()->last_game->mmr);
    EXPECT_FALSE(stored_mmr(last));
    EXPECT_EQ(game_by_id(folder.db(), earlier, kBusyTimeout)->match_id, "m1");
}

TEST_F(ServiceLoopTest, RowsThatNeverResolveDoNotHoldTheRequestsForGood) {
    // Six rows newer than the one the ladder knows: one without an opponent,
    // the others against players whose pages never hold a usable match.
    seed({.started_at = 100, .ended_at = 150, .opponent = "Good#9"});
    // A row with no opponent name.
    seed({.started_at = 200, .ended_at = 250, .opponent = ""});
    // Opponents whose pages never resolve a row. Empty#1 and Empty#5 return no matches, Known#2
    // only a match already on another row, NoFlag#3 a match without the user's won flag, and
    // Missing#4 a match the user is not in.
    const std::vector<std::string> hopeless = {"Empty#1", "Known#2", "NoFlag#3", "Missing#4", "Empty#5"};
    for (std::size_t i = 0; i < hopeless.size(); ++i)
        seed({.started_at = 300 + 100 * static_cast<int64_t>(i), .ended_at = 350 + 100 * static_cast<int64_t>(i),
              .opponent = hopeless[i]});
    // The row the ladder knows, which holds match k.
    seed({.started_at = 10, .ended_at = 20, .result = "win", .match_id = "k"});
    server.reply(search_target("Me#1", "Empty#1", 5), json(page_json({})));
    server.reply(search_target("Me#1", "Empty#5", 5), json(page_json({})));
    server.reply(search_target("Me#1", "Known#2", 5),
                 json(page_json({match_json("k", player_json("Me#1", true), player_json("Known#2", false))})));
    server.reply(search_target("Me#1", "NoFlag#3", 5),
                 json(page_json({match_json("n", player_json("Me#1", std::nullopt), player_json("NoFlag#3", false))})));
    server.reply(search_target("Me#1", "Missing#4", 5),
                 json(page_json({match_json("x", player_json("Else#7", true), player_json("Missing#4", false))})));
    server.reply(search_target("Me#1", "Good#9", 5),
                 json(page_json({match_json("g", player_json("Me#1", true), player_json("Good#9", false))})));

    // Three cycles, each checked below to make at most five requests.
    run_cycles(3);
    std::vector<std::vector<std::string>> cycles = {cycle_targets(1), cycle_targets(2), cycle_targets(3)};
    for (const std::vector<std::string>& cycle : cycles) EXPECT_LE(cycle.size(), 5u);
    // Good#9's row is the oldest. Cycle 1 spends its requests on newer rows and does not reach it.
    EXPECT_EQ(count(cycles[0], search_target("Me#1", "Good#9", 5)), 0);
    // Cycle 2 reaches Good#9's row and resolves it.
    EXPECT_EQ(count(cycles[1], search_target("Me#1", "Good#9", 5)), 1);
    EXPECT_EQ(count(cycles[2], search_target("Me#1", "Good#9", 5)), 0) << "resolved rows are not asked again";
    std::vector<GameRow> unresolved = games_unresolved(folder.db(), 100, kBusyTimeout).value();
    // Seven rows were open, and only Good#9's row was resolved.
    EXPECT_EQ(unresolved.size(), 6u);
    for (const GameRow& row : unresolved) EXPECT_NE(row.opponent, "Good#9");
    // Remembered rows are still retried.
    for (const std::string& opponent : hopeless) {
        // Counts the cycles in which this opponent's page was requested; each must be asked in at
        // least two of the three.
        int asked_in = 0;
        for (const std::vector<std::string>& cycle : cycles)
            asked_in += count(cycle, search_target("Me#1", opponent, 5)) > 0;
        EXPECT_GE(asked_in, 2) << opponent;
    }
}

}  // namespace
}  // namespace tarvo
