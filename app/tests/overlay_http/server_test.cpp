/*
 * Runs the overlay HTTP servers on loopback ports and checks them end to end: the data document of
 * a full fixture against a golden file, the embedded page, and the answers to paths, methods and
 * malformed indexes outside the route table, with the headers they leave out. The supervisor tests
 * cover what passes do: servers started and stopped as presets change, a port moved to another, a
 * bind failure reported once, an aborted server with a connection still open, and settings whose
 * lock is poisoned. Most tests build OverlayServers, pick a free port and call serve(), which sets
 * the presets and runs one pass. The loop test instead drives overlay_supervisor through its wait
 * function.
 */
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "overlay_http/page/overlay_page.h"
#include "overlay_test_support.h"
#include "support/golden_file.h"

namespace tarvo {
namespace {

using test::free_loopback_port;
using test::http_get;
using test::OverlayServers;
using test::preset_on;
using test::preset_with_content;

// The search resumes one byte after each match, so overlapping matches count: "aa" occurs 3 times
// in "aaaa".
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The golden directory comes from the build as TARVO_OVERLAY_HTTP_GOLDEN_DIR.
void expect_golden(const std::string& text, const std::string& name) {
    test::expect_golden_file(std::string(TARVO_OVERLAY_HTTP_GOLDEN_DIR) + "/" + name, text);
}

MemPlayer lineup_player(std::string name, std::uint32_t race, std::uint32_t color, std::uint32_t team,
                        bool picked_random = false) {
    MemPlayer player;
    player.name = std::move(name);
    player.race = race;
    player.color = color;
    player.team = team;
    player.slot_state = 2;
    player.picked_random = picked_random;
    return player;
}

MatchPlayer match_player(std::string tag, std::optional<double> current, std::optional<double> old = std::nullopt) {
    MatchPlayer player;
    player.battleTag = std::move(tag);
    player.currentMmr = current;
    player.oldMmr = old;
    return player;
}

// Every army has the same content and differs only in colour. The fixture gives armies to colours
// 0, 2 and 3, so the lineup's colour 1 has none.
PlayerArmy fixture_army(std::uint32_t color) {
    PlayerArmy army;
    army.color = color;
    army.units = {{"ugho", 6}, {"uaco", 5}, {"zzzz", 1}};
    army.upgrades = {{"Rume", 1}};
    army.heroes = {{"Udea", {{"AUdc", 2}, {"AUau", 1}}, {{"phea", 2}, {"ZZZZ", 0}}, 3, 540}};
    army.gold = 310;
    army.lumber = 125;
    army.food_used = 42;
    army.food_cap = 60;
    army.apm = 187;
    army.workers = 5;
    return army;
}

// A 2v2 on W3Champions in progress: the observer shared memory reports the
// game and its clock but no slots, so the players come from the memory
// reader's lineup, with armies and the ratings of the ongoing match. With the
// history statistics, the last finished game, ladder statistics, chat, a
// Polish interface and a preset with notes, images, sounds and result captions.
void fill_fixture(OverlayServers& servers, std::uint16_t port) {
    {
        auto live = servers.live->lock();
        // The slot list is empty, so the players must come from game_snapshot.players. The title
        // carries quotes that the JSON document has to escape.
        live->shm_snapshot = ShmSnapshot{"W3C \"Duo\"", "(4)Twisted Meadows", {}, 0, 754321, 4, true};
        live->overlay_time_ms = 7000;
        live->battle_tag = "Happy#2384";
        GameSnapshot& game = live->game_snapshot;
        game.players = {lineup_player("Happy#2384", 3, 0, 0), lineup_player("Lyn#2910", 2, 1, 0, true),
                        lineup_player("Moon#1234", 4, 2, 1), lineup_player("Sky#4421", 1, 3, 1)};
        game.armies = {fixture_army(0), fixture_army(2), fixture_army(3)};
        game.game_version = "1.36.2.21230";
        game.launcher = "Battle.net.exe";
        game.clock_ms = 750000;
        game.in_game = true;
        Match match;
        // One tag differs from the lineup in case. On the other team, one player has only an old
        // rating and one has none, so the golden file fixes how each of these is written.
        match.teams = {MatchTeam{{match_player("happy#2384", 1650), match_player("Lyn#2910", 1712.6)}},
                       MatchTeam{{match_player("Moon#1234", std::nullopt, 1590), match_player("Sky#4421", std::nullopt)}}};
        live->ongoing_match = match;
        GameModeStats own;
        own.mmr = 1650;
        live->own_ladder_stats = own;
        GameModeStats moon;
        moon.mmr = 1590.8;
        moon.rank = 212;
        moon.leagueId = 3;
        moon.division = 2;
        moon.wins = 40;
        moon.losses = 31;
        live->player_stats["Moon#1234"] = moon;
        GameModeStats lyn;
        // A negative rating under a tag that appears in no lineup.
        lyn.mmr = -4;
        lyn.wins = 7;
        live->player_stats["ÄRGER#77"] = lyn;
        live->h2h = HeadToHeadRecord{"Happy#2384", "Moon#1234", 3, 2};
        live->opponent_form = OpponentForm{"Moon#1234", {true, false, true}};
        live->daily = {4, 2, 1, 1};
        live->streak = {2, GameOutcome::win};
        live->race_record = {{4, 5, 3}, {2, 1, 1}, {7, 0, 2}};
        // One NaN sits inside the rating series.
        live->mmr_series = {1640.0, 1662.5, std::nan(""), 1674.25};
        LastGame last;
        last.game.id = 42;
        last.game.started_at = 1700000000;
        last.game.ended_at = 1700000812;
        last.game.my_tag = "Happy#2384";
        last.game.mode = "2v2";
        last.game.result = "win";
        last.game.realm = "w3champions";
        last.mmr = 1674.9;
        last.mmr_gain = 12.5;
        // The last game's lineup writes one tag in upper case and uses other team numbers than the
        // live lineup. Its last player is marked as AI.
        last.lineup = {lineup_player("Moon#1234", 4, 2, 3), lineup_player("HAPPY#2384", 3, 0, 1),
                       lineup_player("Lyn#2910", 2, 1, 1, true), lineup_player("Sky#4421", 1, 3, 3)};
        last.lineup[3].is_ai = true;
        live->last_game = last;
        // Chat text with markup, a backslash, a newline and Korean, plus an empty colour. The
        // third argument lists entries deleted from the chat.
        append_youtube_chat(*live, {{"c1", "Ann", "#ff0000", "gg \\o/ <b>wp</b>"}, {"c2", "민수", "", "좋은 경기\n!"}},
                            {"c0", "author:UCx"});
    }
    // The settings lock is held until the function returns.
    auto settings = servers.settings->lock();
    settings->language = Lang::pl;
    settings->day_start_hour = 5;
    settings->chat_channel = "happy";
    Preset preset = preset_on(port, "Stream");
    // One element is reused. Each map assignment copies it as it stands, so "images" and "sounds"
    // inherit the fields set before them. Resetting it before result_fx keeps that element free of
    // the sounds' alternate list and volume.
    ElementSettings element = default_element_settings();
    preset.elements["clock"] = element;
    element.content = " first note \n\nsecond";
    preset.elements["notes"] = element;
    element.content = "/nowhere/a.png\n/nowhere/b.gif";
    preset.elements["images"] = element;
    element.content = "/nowhere/win.ogg";
    element.content_alt = "/nowhere/loss1.wav\n/nowhere/loss2.mp3";
    element.volume = 1.5f;
    preset.elements["sounds"] = element;
    element = default_element_settings();
    element.content = "  WIN  ";
    element.content_alt = "LOSS\n";
    element.mode = ElementMode::Cyclic;
    element.show_ms = 5000;
    element.interval_ms = 10000;
    preset.elements["result_fx"] = element;
    settings->presets = {preset};
}

TEST(OverlayServer, DataDocumentOfAFixtureMatchesGolden) {
    OverlayServers servers;
    std::uint16_t port = free_loopback_port();
    fill_fixture(servers, port);
    // fill_fixture sets the presets directly, so a pass is needed to start the server.
    servers.supervisor.run_pass();

    httplib::Result answer = http_get(port, "/overlay/data");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->get_header_value("Content-Type"), "application/json");
    // The data document carries no Cache-Control header.
    EXPECT_FALSE(answer->has_header("Cache-Control"));
    expect_golden(answer->body, "fixture_data.json");
}

TEST(OverlayServer, PageIsTheEmbeddedDocumentOnEveryPort) {
    OverlayServers servers;
    std::uint16_t first = free_loopback_port();
    std::uint16_t second = free_loopback_port();
    servers.serve({preset_on(first), preset_on(second)});
    for (std::uint16_t port : {first, second}) {
        // Every port serves the same page, whatever its preset.
        httplib::Result answer = http_get(port, "/overlay");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(answer->get_header_value("Content-Type"), "text/html; charset=utf-8");
        EXPECT_FALSE(answer->has_header("Cache-Control"));
        EXPECT_EQ(answer->body, overlay_page_html());
    }
}

TEST(OverlayServer, PathsAndMethodsOutsideTheTable) {
    OverlayServers servers;
    std::uint16_t port = free_loopback_port();
    servers.serve({preset_on(port)});
    // A trailing slash, a route missing its index or kind, or another case of the prefix is not a
    // route, so each answers 404 with an empty body.
    for (const char* path : {"/overlay/", "/overlay/data/", "/", "/overlay/image/", "/overlay/sound/win", "/Overlay"}) {
        httplib::Result answer = http_get(port, path);
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->status, 404) << path;
        EXPECT_EQ(answer->body, "") << path;
    }

    httplib::Client client("127.0.0.1", port);
    // Known routes refuse POST and DELETE with 405 and name the allowed methods. HEAD is allowed
    // and answers 200 without a body.
    for (const char* path : {"/overlay", "/overlay/data", "/overlay/image/0", "/overlay/icon/hfoo", "/overlay/sound/win/0"}) {
        httplib::Result post = client.Post(path, "x", "text/plain");
        ASSERT_TRUE(post) << path;
        EXPECT_EQ(post->status, 405) << path;
        EXPECT_EQ(post->get_header_value("Allow"), "GET, HEAD") << path;
        httplib::Result del = client.Delete(path);
        ASSERT_TRUE(del);
        EXPECT_EQ(del->status, 405) << path;
    }
    httplib::Result head = client.Head("/overlay/data");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->body, "");
}

TEST(OverlayServer, MalformedIndexIsRejectedWithItsText) {
    OverlayServers servers;
    std::uint16_t port = free_loopback_port();
    servers.serve({preset_with_content(port, "images", "/nowhere/a.png")});
    httplib::Result answer = http_get(port, "/overlay/image/abc");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400);
    // The message names the rejected text and the target type, and it is sent as plain text.
    EXPECT_EQ(answer->body, "Invalid URL: Cannot parse `abc` to a `u64`");
    EXPECT_EQ(answer->get_header_value("Content-Type"), "text/plain; charset=utf-8");

    for (const char* path : {"/overlay/image/-1", "/overlay/image/1.5", "/overlay/image/99999999999999999999",
                             "/overlay/sound/win/x", "/overlay/sound/%FF/0", "/overlay/icon/%C3"}) {
        httplib::Result rejected = http_get(port, path);
        ASSERT_TRUE(rejected) << path;
        EXPECT_EQ(rejected->status, 400) << path;
        EXPECT_EQ(rejected->body.rfind("Invalid URL: ", 0), 0u) << path;
    }
}

TEST(OverlayServer, AnswersAreNeitherCompressedNorCrossOrigin) {
    OverlayServers servers;
    std::uint16_t port = free_loopback_port();
    servers.serve({preset_on(port)});
    // The request asks for compression and sends an Origin, so a compression or cross-origin
    // header in any answer would mean the server honoured them.
    const httplib::Headers asks = {{"Accept-Encoding", "gzip, deflate, br"}, {"Origin", "http://example.test"}};
    for (const char* path : {"/overlay", "/overlay/data", "/overlay/image/0", "/overlay/image/x", "/overlay/icon/hfoo",
                             "/overlay/sound/loss/0", "/missing"}) {
        httplib::Result answer = http_get(port, path, asks);
        ASSERT_TRUE(answer) << path;
        EXPECT_FALSE(answer->has_header("Content-Encoding")) << path;
        for (const auto& [name, value] : answer->headers) {
            EXPECT_NE(name.rfind("Access-Control", 0), 0u) << path << ": " << name;
        }
    }
    httplib::Result page = http_get(port, "/overlay", asks);
    // The page body is compared uncompressed.
    EXPECT_EQ(page->body, overlay_page_html());
}

TEST(OverlayServer, TwoPresetsOnOnePortGiveOneServerOfTheFirst) {
    OverlayServers servers;
    std::uint16_t port = free_loopback_port();
    testing::internal::CaptureStdout();
    // Both presets claim one port, and only the first is served.
    servers.serve({preset_with_content(port, "notes", "from the first"), preset_with_content(port, "notes", "from the second")});
    // A second pass must not start another server, so the start line is printed only once in all.
    servers.supervisor.run_pass();
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count_of(printed, "overlay server -> http://127.0.0.1:" + std::to_string(port) + "/overlay\n"), 1u) << printed;

    httplib::Result answer = http_get(port, "/overlay/data");
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->body.find("\"items\":[\"from the first\"]"), std::string::npos);
    EXPECT_EQ(answer->body.find("from the second"), std::string::npos);
}

TEST(OverlayServer, PortWithoutPresetAnswers404ButServesPageAndIcons) {
    OverlayServers servers;
    std::uint16_t port = free_loopback_port();
    servers.serve({preset_with_content(port, "images", "/nowhere/a.png")});
    // The port leaves the presets; until the next pass its server still runs.
    servers.set_presets({preset_on(free_loopback_port())});
    // With no preset for the port, the data, image and sound routes answer 404, while the page,
    // which needs no preset, is still 200.
    for (const char* path : {"/overlay/data", "/overlay/image/0", "/overlay/sound/win/0"}) {
        httplib::Result answer = http_get(port, path);
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->status, 404) << path;
        EXPECT_EQ(answer->body, "") << path;
    }
    httplib::Result page = http_get(port, "/overlay");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
}

// The supervisor's own loop, stepped by its wait: each wait runs the next step.
struct LoopEnd {};

TEST(OverlaySupervisor, ChangedPortServesOnTheNewPortAfterTheNextPass) {
    auto live = make_shared_guarded<LiveState>();
    auto settings = make_shared_guarded<AppSettings>();
    std::uint16_t old_port = free_loopback_port();
    std::uint16_t new_port = free_loopback_port();
    settings->lock()->presets = {preset_with_content(old_port, "notes", "moving preset")};

    std::vector<std::chrono::milliseconds> waits;
    // Step n runs during the n-th wait, after the n-th pass. The first step moves the preset, the
    // second checks the move and removes all presets, and the third checks that the server is
    // gone.
    std::vector<std::function<void()>> steps = {
        [&] {
            httplib::Result answer = http_get(old_port, "/overlay/data");
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->status, 200);
            settings->lock()->presets[0].port = new_port;
        },
        [&] {
            httplib::Result answer = http_get(new_port, "/overlay/data");
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->status, 200);
            EXPECT_NE(answer->body.find("moving preset"), std::string::npos);
            EXPECT_EQ(http_get(old_port, "/overlay").error(), httplib::Error::Connection);
            settings->lock()->presets.clear();
        },
        [&] { EXPECT_EQ(http_get(new_port, "/overlay").error(), httplib::Error::Connection); },
    };
    // The wait after the last step throws LoopEnd, the only way out of overlay_supervisor here.
    auto wait = [&](std::chrono::milliseconds period) {
        waits.push_back(period);
        if (waits.size() > steps.size()) throw LoopEnd{};
        steps[waits.size() - 1]();
    };
    // Three steps mean four passes and four waits, and the fourth wait ends the loop.
    EXPECT_THROW(overlay_supervisor("127.0.0.1", live, settings, wait), LoopEnd);
    // A pass at once, then one per second.
    EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>(steps.size() + 1, std::chrono::milliseconds(1000)));
}

TEST(OverlaySupervisor, BusyPortFailsOnceUntilItIsRemovedAndAddedAgain) {
    // The holder keeps the port bound for the whole test, so every bind on it fails.
    test::PortHolder holder;
    std::uint16_t busy = holder.port();
    std::uint16_t other = free_loopback_port();
    OverlayServers servers;
    const std::string line = "overlay: bind on 127.0.0.1:" + std::to_string(busy) + " failed: ";

    testing::internal::CaptureStderr();
    servers.serve({preset_on(busy), preset_on(other)});
    servers.supervisor.run_pass();
    servers.supervisor.run_pass();
    std::string printed = testing::internal::GetCapturedStderr();
    // Three passes with the port still busy print the failure once, on a single line ending with
    // the system's error text.
    EXPECT_EQ(count_of(printed, line), 1u) << printed;
    EXPECT_EQ(count_of(printed, "\n"), 1u) << printed;
    EXPECT_NE(printed.find(line + "Address already in use\n"), std::string::npos) << printed;
    httplib::Result other_answer = http_get(other, "/overlay");  // other ports are not affected
    ASSERT_TRUE(other_answer);
    EXPECT_EQ(other_answer->status, 200);

    testing::internal::CaptureStderr();
    // Taking the preset away and bringing it back resets the report, so the next failed bind
    // prints again.
    servers.serve({preset_on(other)});
    servers.serve({preset_on(busy), preset_on(other)});
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(printed, line), 1u) << printed;  // a new attempt
}

// A server aborted while a connection of it is still open stops listening at
// once, and a new server can take its port in the next pass.
TEST(OverlaySupervisor, AnAbortedServerFreesItsPortWhileItsConnectionsLast) {
    OverlayServers servers;
    std::uint16_t port = free_loopback_port();
    servers.serve({preset_on(port)});
    // This connection stays open across the passes below.
    test::LoopbackSocket open_connection(port);
    ASSERT_EQ(test::get_kept_alive(open_connection), 200);

    testing::internal::CaptureStderr();
    // The pass with no presets aborts the server, and the port refuses connections at once even
    // though that connection is still open.
    servers.serve({});
    EXPECT_EQ(http_get(port, "/overlay").error(), httplib::Error::Connection);
    // The new server binds the same port with no failure on stderr.
    servers.serve({preset_on(port)});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // no failed bind
    httplib::Result answer = http_get(port, "/overlay/data");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);

    EXPECT_EQ(test::get_kept_alive(open_connection), 200);  // the old server still answers it
}

TEST(OverlaySupervisor, PoisonedSettingsEndTheSupervisorButNotItsServers) {
    OverlayServers servers;
    std::uint16_t port = free_loopback_port();
    servers.serve({preset_on(port)});
    // The guard is destroyed while the exception unwinds, and this poisons the settings lock;
    // afterwards run_pass throws PoisonedLock.
    EXPECT_THROW(
        {
            auto settings = servers.settings->lock();
            throw std::runtime_error("editor failed");
        },
        std::runtime_error);
    // The supervisor's pass meets the poisoned lock and throws. The destructor's pass later throws
    // the same way, and ~OverlayServers catches it.
    EXPECT_THROW(servers.supervisor.run_pass(), PoisonedLock);
    // The running server still serves the page.
    httplib::Result page = http_get(port, "/overlay");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);

    // A request that meets the poisoned lock fails alone, with an empty 500.
    testing::internal::CaptureStderr();
    httplib::Result data = http_get(port, "/overlay/data");
    std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(data);
    // The data answer needs the settings lock, so this request alone fails, with an empty 500 and
    // a line on stderr.
    EXPECT_EQ(data->status, 500);
    EXPECT_EQ(data->body, "");
    EXPECT_NE(printed.find("overlay: request failed: "), std::string::npos) << printed;
    // No pass can stop this server any more: it serves until the test process ends.
}

}  // namespace
}  // namespace tarvo
