/*
 * Checks how snapshot_overlay_data turns the live application state, the settings and one preset
 * into the OverlayData the overlay is served. Small builders make lineup players, rated match
 * players, a rated 1v1 and a finished 2v2. Each test fills only the LiveState fields it needs and
 * asserts the output fields built from them. A fixed instant stands in for the current time, so
 * ages and timings are exact. The last test checks that the overlay strings of every language
 * agree with the translation table.
 */
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/translations/translations.h"
#include "overlay_http/overlay_snapshot.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;

// A fixed instant, 100 hours past the steady clock's epoch; every age the tests expect is measured
// against it.
const auto kNow = std::chrono::steady_clock::time_point(100h);

// Uses the first preset; at(0) throws std::out_of_range on an empty list, so the settings passed
// here must keep their default presets.
OverlayData snapshot(const LiveState& live, const AppSettings& settings) {
    return snapshot_overlay_data(live, settings, settings.presets.at(0), kNow);
}

OverlayData snapshot(const LiveState& live) { return snapshot(live, AppSettings{}); }

// Race 1 and slot state 2 are fixed for every player; only name, team, colour and the AI flag vary
// between tests.
MemPlayer player(std::string name, std::uint32_t team, std::uint32_t color = 0, bool is_ai = false) {
    MemPlayer p;
    p.name = std::move(name);
    p.race = 1;
    p.team = team;
    p.color = color;
    p.slot_state = 2;
    p.is_ai = is_ai;
    return p;
}

// A match player carrying just a battle tag and a rating, which is what the MMR lookups by name
// need.
MatchPlayer rated(std::string tag, double mmr) {
    MatchPlayer p;
    p.battleTag = std::move(tag);
    p.currentMmr = mmr;
    return p;
}

// A 1v1 of the user against Moon, both rated.
LiveState rated_one_v_one(double mine, double theirs) {
    LiveState live;
    live.battle_tag = "Me#1";
    // The user is on team 0 and the opponent on team 1; the tags match the rated match players
    // below, so ratings can be joined to lineup rows by name.
    live.game_snapshot.players = {player("Me#1", 0, 0), player("Moon#2", 1, 1)};
    live.game_snapshot.in_game = true;
    Match match;
    // Two one-player teams in the same order as the lineup.
    match.teams = {MatchTeam{{rated("Me#1", mine)}}, MatchTeam{{rated("Moon#2", theirs)}}};
    live.ongoing_match = match;
    return live;
}

TEST(OverlaySnapshot, DayStartHourIsCappedAndPadded) {
    AppSettings settings;
    // Hours above 23 are capped, so 30 becomes "23:00", and single digits are zero-padded, so 6
    // becomes "06:00".
    const std::pair<std::uint32_t, const char*> hours[] = {{0, "00:00"}, {6, "06:00"}, {23, "23:00"}, {30, "23:00"}};
    for (auto [hour, text] : hours) {
        settings.day_start_hour = hour;
        EXPECT_EQ(snapshot(LiveState{}, settings).daily.since, text) << hour;
    }
}

TEST(OverlaySnapshot, EffectTestCarriesItsAge) {
    LiveState live;
    EXPECT_FALSE(snapshot(live, AppSettings{}).fx_test);
    request_fx_preview(live, true, kNow - 2500ms);
    // The later request wins: token 2 counts both requests, won is false, and its age of 2500.999
    // ms is truncated, not rounded, to 2500.
    request_fx_preview(live, false, kNow - 2500ms - 999us);
    std::optional<FxTest> fx = snapshot(live, AppSettings{}).fx_test;
    ASSERT_TRUE(fx);
    EXPECT_EQ(fx->token, 2u);
    EXPECT_FALSE(fx->won);
    EXPECT_EQ(fx->age_ms, 2500u);  // whole milliseconds

    // A request stamped one second after kNow must not give a negative or wrapped age; it is
    // clamped to 0.
    request_fx_preview(live, true, kNow + 1s);  // a time after now counts as just made
    EXPECT_EQ(snapshot(live, AppSettings{}).fx_test->age_ms, 0u);
}

TEST(OverlaySnapshot, MatchFieldsComeFromTheObserverSnapshot) {
    LiveState live;
    live.shm_snapshot.game_name = "W3C 1v1";
    live.shm_snapshot.map_name = "(2)Concealed Hill";
    live.shm_snapshot.active_players = 2;
    live.shm_snapshot.clock_ms = 61000;
    live.battle_tag = "Grubby#1234";

    // Outside a match, the game name, map, player count and user tag still pass through; only the
    // clock is withheld.
    OverlayData out_of_game = snapshot(live, AppSettings{});
    EXPECT_FALSE(out_of_game.in_game);
    EXPECT_EQ(out_of_game.clock_ms, 0u);  // a clock outside a match is not shown
    EXPECT_EQ(out_of_game.game_name, "W3C 1v1");
    EXPECT_EQ(out_of_game.map_name, "(2)Concealed Hill");
    EXPECT_EQ(out_of_game.active_players, 2u);
    EXPECT_EQ(out_of_game.me, "Grubby#1234");

    live.shm_snapshot.in_game = true;
    OverlayData in_game = snapshot(live, AppSettings{});
    EXPECT_TRUE(in_game.in_game);
    EXPECT_EQ(in_game.clock_ms, 61000u);
    live.shm_snapshot.clock_ms = 0;
    // A stopped observer clock inside a match gives 0 here, because the memory reader has no clock
    // to fall back to.
    EXPECT_EQ(snapshot(live, AppSettings{}).clock_ms, 0u);
}

TEST(OverlaySnapshot, InGameAndClockFallBackFromTheObserverToTheMemoryReader) {
    struct Case {
        bool shm_in_game;
        std::uint32_t shm_clock;
        bool game_in_game;
        std::optional<std::uint32_t> game_clock;
        bool in_game;
        std::uint32_t clock_ms;
    };
    // Rules these rows encode: in_game is true when either source says so. The observer clock is
    // used only while the observer is in a game and its clock is non-zero. Otherwise the reader's
    // clock is used, or 0 when it has none.
    const Case cases[] = {
        {true, 61000, true, 5000, true, 61000},          // the observer clock first
        {true, 0, true, 5000, true, 5000},               // a stopped observer clock falls back
        {true, 0, false, std::nullopt, true, 0},         // neither has a clock
        {false, 61000, true, 5000, true, 5000},          // the observer clock only counts in a game
        {false, 61000, false, 7000, false, 7000},        // the reader's clock, whatever its flag
        {false, 61000, false, std::nullopt, false, 0},
    };
    for (const Case& c : cases) {
        LiveState live;
        live.shm_snapshot.in_game = c.shm_in_game;
        live.shm_snapshot.clock_ms = c.shm_clock;
        live.game_snapshot.in_game = c.game_in_game;
        live.game_snapshot.clock_ms = c.game_clock;
        OverlayData data = snapshot(live);
        // Streaming the inputs into the failure message tells which table row failed.
        EXPECT_EQ(data.in_game, c.in_game) << c.shm_in_game << c.shm_clock << c.game_in_game;
        EXPECT_EQ(data.clock_ms, c.clock_ms) << c.shm_in_game << c.shm_clock << c.game_in_game;
    }
}

TEST(OverlaySnapshot, GameFieldsComeFromTheMemoryReader) {
    LiveState live;
    OverlayData empty = snapshot(live);
    // With no players, the mode is empty and the realm text is "unknown", not empty.
    EXPECT_EQ(empty.mode, "");
    EXPECT_EQ(empty.realm, "unknown");
    EXPECT_FALSE(empty.game_version);
    EXPECT_TRUE(empty.players.empty());

    live.game_snapshot.players = {player("A", 0, 0), player("B", 0, 1), player("C", 1, 2), player("D", 1, 3)};
    live.game_snapshot.in_game = true;
    live.game_snapshot.game_version = "2.0.1.22498";
    OverlayData data = snapshot(live);
    // Two teams of two give "2v2", and rows keep lineup order, so index 2 is C on team 1.
    EXPECT_EQ(data.mode, "2v2");
    EXPECT_EQ(*data.game_version, "2.0.1.22498");
    ASSERT_EQ(data.players.size(), 4u);
    EXPECT_EQ(data.players[2].name, "C");
    EXPECT_EQ(data.players[2].team, 1u);
    EXPECT_EQ(data.players[3].color, 3u);

    live.game_snapshot.players = {player("A", 0), player("B", 1), player("C", 2)};
    // Three players on three different teams give "FFA" rather than a "1v1v1" label.
    EXPECT_EQ(snapshot(live).mode, "FFA");
}

TEST(OverlaySnapshot, RealmIsTheTextOfTheDetectedRealm) {
    struct Case {
        const char* launcher;
        bool computer;
        bool in_game;
        const char* realm;
    };
    // In a game, the W3Champions launcher means w3champions. The plain game launcher means
    // battlenet only when a computer player is in the lineup. Out of a game, or without that
    // computer player, the realm is unknown.
    const Case cases[] = {
        {"W3Champions.EXE", false, true, "w3champions"},
        {"W3Champions.EXE", false, false, "unknown"},
        {"Warcraft III.exe", true, true, "battlenet"},
        {"Warcraft III.exe", false, true, "unknown"},
    };
    for (const Case& c : cases) {
        LiveState live;
        live.game_snapshot.players = {player("A", 0), player("B", 1, 1, c.computer)};
        live.game_snapshot.launcher = c.launcher;
        live.game_snapshot.in_game = c.in_game;
        EXPECT_EQ(snapshot(live).realm, c.realm) << c.launcher << c.computer << c.in_game;
    }
}

TEST(OverlaySnapshot, PlayersComeFromTheSlotsOnlyWhileTheObserverHasSome) {
    LiveState live = rated_one_v_one(1600, 1400);
    live.shm_snapshot.in_game = true;
    // The observer is in a game but has no slots, so the rows come from the lineup, with ratings
    // joined by battle tag (Moon#2 gets 1400).
    OverlayData from_lineup = snapshot(live);
    ASSERT_EQ(from_lineup.players.size(), 2u);
    EXPECT_EQ(from_lineup.players[1].team, 1u);
    EXPECT_EQ(from_lineup.players[1].mmr, 1400u);

    live.shm_snapshot.slots = {{"Moon#2", 8, 1}};
    // Once the observer reports a slot, only slot rows are shown. The rating is still found by
    // name, but the row's team is 0.
    OverlayData from_slots = snapshot(live);
    ASSERT_EQ(from_slots.players.size(), 1u);
    EXPECT_EQ(from_slots.players[0].name, "Moon#2");
    EXPECT_EQ(from_slots.players[0].race, "Creep");
    EXPECT_EQ(from_slots.players[0].team, 0u);
    EXPECT_EQ(from_slots.players[0].mmr, 1400u);
}

TEST(OverlaySnapshot, WinProbabilityOverTheShownRows) {
    LiveState even = rated_one_v_one(1500, 1500);
    // Equal ratings give exactly 0.5.
    EXPECT_EQ(snapshot(even).win_probability, 0.5);

    LiveState ahead = rated_one_v_one(1600, 1400);
    ASSERT_TRUE(snapshot(ahead).win_probability);
    // Elo formula over a 200-point gap: 1 / (1 + 10^(-200/400)) = 1 / (1 + 10^-0.5), about 0.76
    // for the user.
    EXPECT_DOUBLE_EQ(*snapshot(ahead).win_probability, 1.0 / (1.0 + std::pow(10.0, -0.5)));

    LiveState unrated = rated_one_v_one(1500, 1500);
    // Without the ongoing match no row has a rating, so no estimate is made.
    unrated.ongoing_match.reset();
    EXPECT_FALSE(snapshot(unrated).win_probability);  // no rating on either side

    // While the slots are shown every row has team 0, the user's lineup team:
    // no row is on the other side, so there is no estimate.
    LiveState observed = rated_one_v_one(1600, 1400);
    observed.shm_snapshot.in_game = true;
    observed.shm_snapshot.slots = {{"Me#1", 1, 1}, {"Moon#2", 4, 1}};
    EXPECT_FALSE(snapshot(observed).win_probability);
}

TEST(OverlaySnapshot, LadderStatisticsAreKeyedInLowerCase) {
    LiveState live;
    GameModeStats full;
    full.mmr = 1523.9;
    full.rank = 12;
    full.leagueId = 2;
    full.division = 1;
    full.wins = 30;
    full.losses = 20;
    // The key is lowercased with non-ASCII letters included, so "ÉLODIE#42" must be found as
    // "élodie#42".
    live.player_stats["ÉLODIE#42"] = full;
    GameModeStats bare;
    bare.mmr = 5e12;
    live.player_stats["Grubby#1"] = bare;
    live.player_stats["nameless"] = GameModeStats{};

    std::map<std::string, LadderStats> stats = snapshot(live).player_stats;
    ASSERT_EQ(stats.size(), 3u);
    const LadderStats& e = stats.at("élodie#42");
    // 1523.9 is truncated to 1523.
    EXPECT_EQ(e.mmr, 1523u);
    EXPECT_EQ(e.rank, 12u);
    EXPECT_EQ(e.league, 2u);
    EXPECT_EQ(e.division, 1u);
    EXPECT_EQ(e.wins, 30u);
    EXPECT_EQ(e.losses, 20u);
    // A rating of 5e12 does not wrap; it saturates at the largest 32-bit value. Stats without a
    // rank give no rank.
    EXPECT_EQ(stats.at("grubby#1").mmr, 4294967295u);  // clamped to the u32 range
    EXPECT_FALSE(stats.at("grubby#1").rank);
    // Default GameModeStats carry no rating, and the output keeps that absence rather than writing
    // 0.
    EXPECT_FALSE(stats.at("nameless").mmr);

    live.player_stats.clear();
    live.player_stats["Ann"] = full;
    live.player_stats["ANN"] = bare;
    // "Ann" and "ANN" fold to the same lowercase key, so only one entry survives. Which one is not
    // checked.
    EXPECT_EQ(snapshot(live).player_stats.size(), 1u);  // one of the two stays
}

TEST(OverlaySnapshot, ServiceAndHistoryRecords) {
    LiveState live;
    OverlayData none = snapshot(live);
    EXPECT_FALSE(none.h2h);
    EXPECT_EQ(none.opponent_name, "");
    EXPECT_TRUE(none.opponent_form.empty());
    // With no streak recorded, the kind is "unknown" and the length is 0.
    EXPECT_EQ(none.streak.kind, "unknown");
    EXPECT_EQ(none.streak.length, 0u);

    live.h2h = HeadToHeadRecord{"Me#1", "Moon#2", 4, 1};
    live.opponent_form = OpponentForm{"Moon#2", {false, true}};
    live.daily = {3, 2, 1, 4};
    live.mmr_series = {1500.5, 1510.0};
    live.race_record = {{1, 2, 3}, {3, 0, 1}, {0, 5, 5}, {9, 1, 0}};
    live.streak = {3, GameOutcome::loss};
    OverlayData data = snapshot(live);
    ASSERT_TRUE(data.h2h);
    EXPECT_EQ(data.h2h->player, "Me#1");
    EXPECT_EQ(data.h2h->opponent, "Moon#2");
    EXPECT_EQ(data.h2h->wins, 4u);
    EXPECT_EQ(data.h2h->losses, 1u);
    EXPECT_EQ(data.opponent_name, "Moon#2");
    EXPECT_EQ(data.opponent_form, (std::vector<bool>{false, true}));
    EXPECT_EQ(data.daily.wins, 3u);
    EXPECT_EQ(data.daily.losses, 2u);
    EXPECT_EQ(data.daily.draws, 1u);
    EXPECT_EQ(data.daily.unknown, 4u);
    EXPECT_EQ(data.mmr_series, (std::vector<double>{1500.5, 1510.0}));
    ASSERT_EQ(data.race_record.size(), 4u);
    // Race record rows map by position: 0 is Human, 1 is Undead, and both later rows are reported
    // as "Other".
    const char* races[] = {"Human", "Undead", "Other", "Other"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(data.race_record[i].race, races[i]) << i;
        EXPECT_EQ(data.race_record[i].wins, live.race_record[i].wins) << i;
        EXPECT_EQ(data.race_record[i].losses, live.race_record[i].losses) << i;
    }
    const std::pair<GameOutcome, const char*> kinds[] = {
        {GameOutcome::win, "win"}, {GameOutcome::loss, "loss"}, {GameOutcome::draw, "draw"}, {GameOutcome::undecided, "unknown"}};
    for (auto [outcome, text] : kinds) {
        live.streak = {5, outcome};
        EXPECT_EQ(snapshot(live).streak.kind, text);
        EXPECT_EQ(snapshot(live).streak.length, 5u);
    }
}

// Started at 1000 and ended at 1600, so the expected duration is 600. The lineup lists team 5
// before team 2 and spells the user "me#1", which tests both sorting and case-insensitive
// matching.
LastGame finished_game() {
    LastGame last;
    last.game.id = 7;
    last.game.started_at = 1000;
    last.game.ended_at = 1600;
    last.game.mode = "2v2";
    last.game.result = "loss";
    last.game.realm = "battlenet";
    last.lineup = {player("Moon#2", 5, 2), player("me#1", 2, 0), player("Ally", 2, 1), player("Sky", 5, 3, true)};
    return last;
}

TEST(OverlaySnapshot, ResultOfTheLastFinishedGame) {
    LiveState live;
    live.battle_tag = "Me#1";
    EXPECT_FALSE(snapshot(live).result);

    live.last_game = finished_game();
    // The user's rating in the result is truncated like the ladder stats: 1523.9 becomes 1523. The
    // gain keeps its fraction.
    live.last_game->mmr = 1523.9;
    live.last_game->mmr_gain = -14.25;
    std::optional<MatchResult> result = snapshot(live).result;
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, "loss");
    EXPECT_EQ(result->mode, "2v2");
    EXPECT_EQ(result->realm, "battlenet");
    EXPECT_EQ(result->duration_s, 600);
    EXPECT_EQ(result->id, 7);
    EXPECT_EQ(result->mmr, 1523u);
    EXPECT_EQ(result->mmr_gain, -14.25);
    // Sides are grouped by team and ordered by team number ascending, while players keep their
    // lineup order within a side.
    ASSERT_EQ(result->sides.size(), 2u);  // teams 2 and 5, ascending
    EXPECT_EQ(result->sides[0].team, 2u);
    EXPECT_TRUE(result->sides[0].mine);  // the user's name differs in case only
    ASSERT_EQ(result->sides[0].players.size(), 2u);
    EXPECT_EQ(result->sides[0].players[0].name, "me#1");
    EXPECT_EQ(result->sides[0].players[1].name, "Ally");
    EXPECT_EQ(result->sides[1].team, 5u);
    EXPECT_FALSE(result->sides[1].mine);
    ASSERT_EQ(result->sides[1].players.size(), 2u);
    EXPECT_EQ(result->sides[1].players[0].name, "Moon#2");
    EXPECT_TRUE(result->sides[1].players[1].is_ai);
    EXPECT_EQ(result->sides[1].players[1].color, 3u);
    // Result rows never carry ratings or army values, even though they reuse the OverlayPlayer
    // type.
    for (const ResultSide& side : result->sides) {
        for (const OverlayPlayer& p : side.players) {
            EXPECT_FALSE(p.mmr);
            EXPECT_FALSE(p.army);
        }
    }
}

TEST(OverlaySnapshot, ResultFallbacks) {
    struct Case {
        std::optional<std::int64_t> ended_at;
        std::optional<double> mmr;
        std::optional<std::string> outcome;
        std::optional<std::string> realm;
        std::string battle_tag;
        std::int64_t duration_s;
        std::optional<std::uint32_t> mmr_written;
        const char* outcome_written;
        const char* realm_written;
        bool user_side;
    };
    // No end time gives a duration of 0. Missing outcome or realm become "unknown". A negative or
    // NaN rating is written as 0, and 1e10 saturates at the 32-bit maximum. An end before the
    // start (900 - 1000) gives -100 and is not clamped. An empty or unknown battle tag marks no
    // side as the user's.
    const Case cases[] = {
        {std::nullopt, -12.5, "win", "w3champions", "Me#1", 0, 0u, "win", "w3champions", true},
        {1600, std::nullopt, std::nullopt, std::nullopt, "Me#1", 600, std::nullopt, "unknown", "unknown", true},
        {1600, std::nan(""), "draw", "battlenet", "Stranger#9", 600, 0u, "draw", "battlenet", false},
        {1600, 1e10, "loss", "unknown", "", 600, 4294967295u, "loss", "unknown", false},
        {900, 1500, "win", "battlenet", "Me#1", -100, 1500u, "win", "battlenet", true},
    };
    for (const Case& c : cases) {
        LiveState live;
        live.battle_tag = c.battle_tag;
        live.last_game = finished_game();
        live.last_game->game.ended_at = c.ended_at;
        live.last_game->game.result = c.outcome;
        live.last_game->game.realm = c.realm;
        live.last_game->mmr = c.mmr;
        MatchResult result = *snapshot(live).result;
        EXPECT_EQ(result.duration_s, c.duration_s) << c.battle_tag;
        EXPECT_EQ(result.mmr, c.mmr_written) << c.battle_tag;
        // finished_game sets no rating gain, and none of these cases adds one, so no gain is ever
        // shown.
        EXPECT_FALSE(result.mmr_gain);
        EXPECT_EQ(result.outcome, c.outcome_written);
        EXPECT_EQ(result.realm, c.realm_written);
        EXPECT_EQ(result.sides[0].mine, c.user_side) << c.battle_tag;
        EXPECT_FALSE(result.sides[1].mine);
    }

    LiveState far_apart;
    far_apart.last_game = finished_game();
    far_apart.last_game->game.started_at = std::numeric_limits<std::int64_t>::min();
    far_apart.last_game->game.ended_at = std::numeric_limits<std::int64_t>::max();
    // Subtracting the minimum start from the maximum end would overflow int64, so the duration is
    // expected to saturate at the maximum instead.
    EXPECT_EQ(snapshot(far_apart).result->duration_s, std::numeric_limits<std::int64_t>::max());
}

TEST(OverlaySnapshot, ChatJoinsTheOptionsAndTheRelayedMessages) {
    AppSettings settings;
    settings.chat_twitch_on = false;
    settings.chat_youtube_on = true;
    settings.chat_channel = "streamer";
    settings.chat_message_ms = 15000;
    settings.chat_max_messages = 5;
    settings.chat_enter = ChatAnimation::SlideLeft;
    settings.chat_exit = ChatAnimation::Scale;
    settings.chat_anim_ms = 250;
    settings.chat_twitch_colors = false;
    settings.chat_icons = "accent";
    LiveState live;
    // The first list is the relayed messages in arrival order. The second is the deletion entries,
    // which are passed through unchanged, whatever their form.
    append_youtube_chat(live, {{"m1", "Ann", "#ff0000", "hi"}, {"m2", "Bo", "", "gg"}}, {"m0", "author:UC1"});

    ChatState chat = snapshot(live, settings).chat;
    EXPECT_FALSE(chat.twitch_on);
    EXPECT_TRUE(chat.youtube_on);
    EXPECT_EQ(chat.channel, "streamer");
    ASSERT_EQ(chat.messages.size(), 2u);
    EXPECT_EQ(chat.messages[0].id, "m1");
    EXPECT_EQ(chat.messages[0].user, "Ann");
    EXPECT_EQ(chat.messages[0].color, "#ff0000");
    EXPECT_EQ(chat.messages[1].text, "gg");
    EXPECT_EQ(chat.deleted, (std::vector<std::string>{"m0", "author:UC1"}));
    EXPECT_EQ(chat.message_ms, 15000u);
    EXPECT_EQ(chat.max_messages, 5u);
    // Animation enums are written as lower snake-case text.
    EXPECT_EQ(chat.enter, "slide_left");
    EXPECT_EQ(chat.exit, "scale");
    EXPECT_EQ(chat.anim_ms, 250u);
    EXPECT_FALSE(chat.use_twitch_colors);
    EXPECT_EQ(chat.icons, "accent");
}

TEST(OverlaySnapshot, ElementsAreThoseOfTheGivenPresetAtTheOverlayClock) {
    AppSettings settings;
    Preset second = settings.presets[0];
    second.elements.clear();
    ElementSettings ticker = default_element_settings();
    ticker.mode = ElementMode::Cyclic;
    ticker.show_ms = 1000;
    ticker.interval_ms = 1000;
    second.elements["ticker"] = ticker;
    settings.presets.push_back(second);
    LiveState live;
    live.overlay_time_ms = 1500;

    // The elements come from the preset passed in, not from the first preset, so only the single
    // ticker appears.
    OverlayData data = snapshot_overlay_data(live, settings, settings.presets[1], kNow);
    ASSERT_EQ(data.elements.size(), 1u);
    EXPECT_EQ(data.elements[0].id, "ticker");
    // The element's visibility is judged at overlay_time_ms (1500). With 1000 ms shown and a 1000
    // ms interval, this test expects that moment to be a hidden one.
    EXPECT_FALSE(data.elements[0].shown);
    // The default first preset holds an entry for every known element id.
    EXPECT_EQ(snapshot(live, settings).elements.size(), ELEMENT_IDS.size());
}

TEST(OverlaySnapshot, StringsHoldEveryOverlayKeyInTheLanguage) {
    auto as_map = [](Lang lang) {
        std::map<std::string_view, std::string_view> strings;
        for (const OverlayString& member : overlay_string_member(lang)) strings.emplace(member.key, member.text);
        return strings;
    };
    for (Lang lang : ALL_LANGS) {
        std::map<std::string_view, std::string_view> strings = as_map(lang);
        // The map has one entry per distinct key. Equal sizes of the map and the raw list, both at
        // the key count, prove that no key repeats and none is left out.
        ASSERT_EQ(strings.size(), OVERLAY_STRING_KEY_COUNT);
        ASSERT_EQ(overlay_string_member(lang).size(), OVERLAY_STRING_KEY_COUNT);  // no key twice
        // Each overlay string must be exactly the text the translation table gives for that key.
        for (std::string_view key : OVERLAY_STRING_KEYS) EXPECT_EQ(strings.at(key), tr(lang, key)) << key;
    }
    // Guards against every language quietly falling back to English: the Polish victory text must
    // differ.
    EXPECT_NE(as_map(Lang::pl).at("ov.victory"), as_map(Lang::en).at("ov.victory"));
}

}  // namespace
}  // namespace tarvo
