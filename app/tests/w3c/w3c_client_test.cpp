/*
 * Drives the W3C API client against a local fake HTTP server. It checks the request targets, query
 * encoding and key header the client sends, which statuses and bodies yield data, and how
 * redirects, bad keys, silent servers and oversized answers end without data. The fixture points
 * each test's config at the fake server under /api, with a fixed key and a client with short time
 * limits. Tests overwrite fields before calling the fetch functions and then read back what the
 * server recorded. The last tests cover gateway parsing and building the config from environment
 * variables.
 */
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/fake_http_server.h"
#include "support/hostile_bodies.h"
#include "support/raw_request_capture.h"
#include "support/resident_growth.h"
#include "support/sanitizer.h"
#include "w3c/w3c_client.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;

// Sets a 500 ms overall limit and a 2 s connect limit, so tests whose server never answers finish
// in half a second.
std::shared_ptr<HttpClient> short_limit_client() {
    HttpClientOptions options;
    options.connect_timeout = 2000ms;
    options.timeout = 500ms;
    return std::make_shared<HttpClient>(options);
}

// Builds a fake answer with the given body and status 200 unless another status is passed.
FakeHttpReply json_reply(std::string body, int status = 200) {
    FakeHttpReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

class W3cClientTest : public ::testing::Test {
protected:
    // Runs http_global_init before any client is made; each test then starts with the fake
    // server's base plus /api, a fixed key and the short-limit client, and may overwrite any of
    // them.
    void SetUp() override {
        http_global_init();
        config.api_base = server.base_url() + "/api";
        config.api_key = "secret-key";
        config.client = short_limit_client();
    }

    FakeHttpServer server;
    // A second server on its own port, used only as a foreign redirect target.
    FakeHttpServer other_server;
    W3cConfig config;
};

TEST_F(W3cClientTest, RequestTargetsAndTheKeyHeader) {
    // Gateway 30 replaces the default of 20 that the other tests see in their targets.
    config.gateway = 30;
    fetch_current_season(config);
    fetch_game_mode_stats(config, "Name#1234", 21);
    fetch_ongoing_match(config, "\xC3\xA9#1");
    fetch_match_history(config, "A#1", std::nullopt, 21, 3);
    fetch_match_history(config, "A#1", "B b#2", 0, 5);

    std::vector<RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].target, "/api/ladder/seasons");
    // The tag is percent-encoded (# becomes %23), and the stats route spells the parameter
    // gateWay, unlike the search route below.
    EXPECT_EQ(requests[1].target, "/api/players/Name%231234/game-mode-stats?gateWay=30&season=21");
    // Non-ASCII bytes are encoded one by one in upper-case hex.
    EXPECT_EQ(requests[2].target, "/api/matches/ongoing/%C3%A9%231");
    // Parameters come in this fixed order; with no opponent, no opponentId parameter is added.
    EXPECT_EQ(requests[3].target, "/api/matches/search?playerId=A%231&gateway=30&season=21&offset=0&pageSize=3");
    // Season 0 is still sent, and the opponent is appended last, with its space as %20 and its #
    // as %23.
    EXPECT_EQ(requests[4].target,
              "/api/matches/search?playerId=A%231&gateway=30&season=0&offset=0&pageSize=5&opponentId=B%20b%232");
    // Every call is a GET with no body, carrying the key and no User-Agent header.
    for (const RecordedRequest& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.header("X-Api-Key"), "secret-key");
        EXPECT_FALSE(request.header("User-Agent").has_value());
        EXPECT_TRUE(request.body.empty());
    }
}

TEST_F(W3cClientTest, TheKeyHeaderIsSentWhenEmptyAndWhenSet) {
    // The raw capture keeps the request head bytes, so the exact header line can be checked, down
    // to the space after the colon.
    RawRequestCapture capture(R"([{"id":4}])");
    config.api_base = capture.base_url() + "/api";
    config.api_key = "";
    EXPECT_EQ(fetch_current_season(config), 4u);
    config.api_key = "k-1";
    EXPECT_EQ(fetch_current_season(config), 4u);
    ASSERT_EQ(capture.heads().size(), 2u);
    // An empty key still sends the header, with nothing after the colon, not even a space.
    EXPECT_NE(capture.heads()[0].find("\r\nX-Api-Key:\r\n"), std::string::npos) << capture.heads()[0];
    EXPECT_NE(capture.heads()[1].find("\r\nX-Api-Key: k-1\r\n"), std::string::npos) << capture.heads()[1];
}

TEST_F(W3cClientTest, OnlyStatuses200To299GiveData) {
    struct Case {
        int status;
        bool data;
    } cases[] = {{199, false}, {200, true}, {204, false}, {299, true}, {300, false}, {404, false}, {500, false}};
    for (const Case& c : cases) {
        server.reply("/api/ladder/seasons", json_reply(R"([{"id":9}])", c.status));
        EXPECT_EQ(fetch_current_season(config).has_value(), c.data) << c.status;
    }
}

TEST_F(W3cClientTest, BodiesThatGiveNoData) {
    // Blank, non-JSON, non-list, empty-list and non-integer-id bodies all give no season.
    const char* bodies[] = {"", "   ", " \n\t\r ", "\xC2\xA0", "not json", "{}", "[]", "[{\"id\":1.0}]"};
    for (const char* body : bodies) {
        server.reply("/api/ladder/seasons", json_reply(body));
        EXPECT_FALSE(fetch_current_season(config).has_value()) << body;
    }
    // With ids 3, 21 and 7 the answer is 21: the highest id, not the first or last listed.
    server.reply("/api/ladder/seasons", json_reply(R"([{"id":3},{"id":21},{"id":7}])"));
    EXPECT_EQ(fetch_current_season(config), 21u);
}

TEST_F(W3cClientTest, ABodyBehindAByteOrderMarkReads) {
    // The leading byte-order mark is skipped, though the record parser alone rejects it; of ids 12
    // and 4, the highest (12) is taken.
    server.reply("/api/ladder/seasons", json_reply("\xEF\xBB\xBF[{\"id\":12},{\"id\":4}]"));
    EXPECT_EQ(fetch_current_season(config), 12u);
}

TEST_F(W3cClientTest, EachRequestReadsItsRecords) {
    server.reply("/api/players/A%231/game-mode-stats?gateWay=20&season=5",
                 json_reply(R"([{"gameMode":1,"race":4,"wins":3},{"gameMode":2}])"));
    std::vector<GameModeStats> stats = fetch_game_mode_stats(config, "A#1", 5);
    ASSERT_EQ(stats.size(), 2u);
    EXPECT_EQ(stats[0].race, 4u);
    EXPECT_EQ(stats[1].gameMode, 2u);

    server.reply("/api/players/A%231/game-mode-stats?gateWay=20&season=6", json_reply("[]"));
    EXPECT_TRUE(fetch_game_mode_stats(config, "A#1", 6).empty());
    // No reply is set for season 7, so the fake answers 404, and the result is an empty list, the
    // same as an empty body list.
    EXPECT_TRUE(fetch_game_mode_stats(config, "A#1", 7).empty());  // 404

    server.reply("/api/matches/ongoing/A%231", json_reply(R"({"id":"m","mapName":"Map"})"));
    std::optional<Match> ongoing = fetch_ongoing_match(config, "A#1");
    ASSERT_TRUE(ongoing.has_value());
    EXPECT_EQ(ongoing->mapName, "Map");
    // A 204 with no body means there is no ongoing match.
    server.reply("/api/matches/ongoing/A%231", json_reply("", 204));
    EXPECT_FALSE(fetch_ongoing_match(config, "A#1").has_value());

    server.reply("/api/matches/search?playerId=A%231&gateway=20&season=5&offset=0&pageSize=1",
                 json_reply(R"({"matches":[],"count":0})"));
    std::optional<MatchSearch> page = fetch_match_history(config, "A#1", std::nullopt, 5, 1);
    ASSERT_TRUE(page.has_value());  // an empty page is a valid answer
    EXPECT_TRUE(page->matches.empty());
}

TEST_F(W3cClientTest, TheKeyIsNotCarriedToAnotherHost) {
    other_server.reply("/api/ladder/seasons", json_reply(R"([{"id":1}])"));
    // The first location names localhost with the first server's port; the test expects it refused
    // just like the foreign server.
    std::string elsewhere[] = {
        "http://localhost:" + std::to_string(server.port()) + "/api/ladder/seasons",
        other_server.base_url() + "/api/ladder/seasons",
    };
    for (const std::string& location : elsewhere) {
        server.reply("/api/ladder/seasons", FakeHttpReply::redirect(302, location));
        EXPECT_FALSE(fetch_current_season(config).has_value()) << location;
    }
    // Refused redirects are not followed at all: the other server saw no request.
    EXPECT_TRUE(other_server.requests().empty());

    // On the same host the redirect is followed, with the key.
    server.reply("/api/ladder/seasons", FakeHttpReply::redirect(301, "/api/v2/seasons"));
    server.reply("/api/v2/seasons", json_reply(R"([{"id":8}])"));
    EXPECT_EQ(fetch_current_season(config), 8u);
    // A relative Location on the same host is followed, and the key is sent again on the second
    // request.
    EXPECT_EQ(server.requests().back().target, "/api/v2/seasons");
    EXPECT_EQ(server.requests().back().header("X-Api-Key"), "secret-key");
}

TEST_F(W3cClientTest, AKeyWithALineBreakSendsNothing) {
    server.reply("/api/ladder/seasons", json_reply(R"([{"id":1}])"));
    // Keys with CR, LF or the DEL byte make the call fail before anything is sent, so no extra
    // header line can reach the server.
    for (const char* key : {"abc\r\nX-Injected: yes", "abc\n", "a\x7F"}) {
        config.api_key = key;
        EXPECT_FALSE(fetch_current_season(config).has_value());
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(W3cClientTest, AServerThatNeverAnswersGivesNoData) {
    FakeHttpReply silent;
    silent.never_answer = true;
    // never_answer holds the connection open; the 500 ms limit from short_limit_client ends the
    // call.
    server.reply("/api/ladder/seasons", silent);
    EXPECT_FALSE(fetch_current_season(config).has_value());
}

// Search target for player A#1, season 5 and page size 100 at the default gateway 20.
constexpr const char* kSearchTarget = "/api/matches/search?playerId=A%231&gateway=20&season=5&offset=0&pageSize=100";

TEST_F(W3cClientTest, AnswersPastTheBodyLimitOrTheValuesBudgetGiveNoDataAndCostLittleMemory) {
    // The last would read as a page of 1.3 million matches.
    auto cases = test::answers_past_4_mib_or_the_values_budget("{\"count\":1,\"matches\":[", "]}");
    for (const test::NamedReply& c : cases) {
        server.reply(kSearchTarget, c.reply);
        std::optional<MatchSearch> page;
        std::size_t growth =
            test::peak_resident_growth([&] { page = fetch_match_history(config, "A#1", std::nullopt, 5, 100); });
        EXPECT_FALSE(page.has_value()) << c.what;
        // AddressSanitizer's shadow memory inflates resident memory, so the growth bound is
        // checked only without it.
        if (!test::kAddressSanitizer) {
            EXPECT_LT(growth, 64 * test::kMiB) << c.what;
        }
    }
    // A small valid page still parses, so the limits do not reject ordinary answers.
    server.reply(kSearchTarget, json_reply(R"({"count":1,"matches":[{}]})"));
    EXPECT_TRUE(fetch_match_history(config, "A#1", std::nullopt, 5, 100).has_value());
}

TEST_F(W3cClientTest, AnErrorAnswerIsDroppedWithoutWaitingForItsBody) {
    // A default client is used, so only dropping the error answer early, not a timeout, can end
    // each call within a second.
    config.client = std::make_shared<HttpClient>();  // the usual 30 s limit
    for (int status : {404, 503}) {
        server.reply(kSearchTarget, test::endless_reply(status));
        auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(fetch_match_history(config, "A#1", std::nullopt, 5, 100).has_value());
        EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << status;
    }
    // The endless replies keep streaming until the client's connection is gone.
    config.client.reset();  // closes the connection so that the server stops at once
}

TEST(W3cConfig, GatewayText) {
    struct Case {
        std::optional<std::string_view> text;
        // Unset gives 20. Digits with one optional plus and leading zeros are accepted up to
        // 4294967295. Anything else falls back to 20, including one past that limit, a lone or
        // doubled sign, a minus, any space, and hex.
        std::uint32_t gateway;
    } cases[] = {
        {std::nullopt, 20}, {"30", 30},         {"+30", 30},         {"030", 30},  {"0", 0},
        {"4294967295", 4294967295u},            {"4294967296", 20},  {"-1", 20},   {"+", 20},
        {"", 20},           {" 1", 20},         {"1 ", 20},          {"1 2", 20},  {"++1", 20},
        {"99999999999999999999999", 20},        {"0x10", 20},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_gateway(c.text), c.gateway) << (c.text ? std::string(*c.text) : "unset");
    }
}

TEST(W3cConfig, FromTheEnvironment) {
    // setenv and unsetenv change the process environment, so both variables are cleared first and
    // again at the end, leaving nothing for other tests.
    unsetenv("TARVO_W3C_API_KEY");
    unsetenv("TARVO_W3C_GATEWAY");
    auto client = std::make_shared<HttpClient>();
    W3cConfig unset = w3c_config_from_env(client);
    EXPECT_EQ(unset.api_key, "");
    EXPECT_EQ(unset.gateway, 20u);
    EXPECT_EQ(unset.client, client);
    EXPECT_EQ(unset.api_base, W3C_API_BASE);

    // The key is kept verbatim, spaces included, while the gateway text follows the parse_gateway
    // rules: "+30" gives 30.
    setenv("TARVO_W3C_API_KEY", " key with spaces ", 1);
    setenv("TARVO_W3C_GATEWAY", "+30", 1);
    W3cConfig set = w3c_config_from_env(client);
    EXPECT_EQ(set.api_key, " key with spaces ");
    EXPECT_EQ(set.gateway, 30u);

    // A key that is not valid UTF-8 becomes empty, and a gateway containing such a byte falls back
    // to 20.
    setenv("TARVO_W3C_API_KEY", "\xFF", 1);
    setenv("TARVO_W3C_GATEWAY", "1\xFF", 1);
    W3cConfig invalid = w3c_config_from_env(client);
    EXPECT_EQ(invalid.api_key, "");
    EXPECT_EQ(invalid.gateway, 20u);
    unsetenv("TARVO_W3C_API_KEY");
    unsetenv("TARVO_W3C_GATEWAY");
}

TEST(W3cConfig, TheBuiltInBaseIsHttpsUnderApi) {
    // The built-in base must use https and end in /api, as the targets above expect.
    EXPECT_TRUE(W3C_API_BASE.starts_with("https://"));
    EXPECT_TRUE(W3C_API_BASE.ends_with("/api"));
}

}  // namespace
}  // namespace tarvo
