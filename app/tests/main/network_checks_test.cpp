// The "--meta" and "--w3c" reports against a fake update server and ladder.
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "http/http_client.h"
#include "main/network_checks.h"
#include "support/fake_http_server.h"
#include "support/golden_file.h"
#include "support/scoped_env.h"

namespace tarvo {
namespace {

using test::ScopedEnv;

// Builds a reply with the given status, 200 unless another is passed. The body is sent as given,
// which the tests use for non-JSON text and for empty 204, 404 and 500 replies.
FakeHttpReply json(std::string body, int status = 200) {
    FakeHttpReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

// Resolved from this source file's own folder through __FILE__, so the golden file is found
// whatever the working directory.
std::string golden_path(const std::string& name) {
    return (std::filesystem::path(__FILE__).parent_path() / "golden" / name).string();
}

// The report with the fake server's address in place of its port.
std::string without_port(std::string report, const FakeHttpServer& server) {
    const std::string base = server.base_url();
    // Each pass searches again from the start. The loop ends because the replacement, with PORT in
    // place of digits, never contains the base address.
    for (std::size_t at = report.find(base); at != std::string::npos; at = report.find(base))
        report.replace(at, base.size(), "http://127.0.0.1:PORT");
    return report;
}

class NetworkChecksTest : public ::testing::Test {
protected:
    // The HTTP library is set up before each test makes its first request.
    void SetUp() override { http_global_init(); }

    std::string meta_report() {
        std::ostringstream out;
        // Diagnostics go to errors, kept apart from the report so that tests can check both.
        diag_meta(server.base_url() + "/meta", out, errors);
        return without_port(out.str(), server);
    }

    std::string w3c_report(const std::string& tag, const std::optional<std::string>& opponent) {
        std::ostringstream out;
        diag_w3c(server.base_url() + "/api", tag, opponent, out);
        return without_port(out.str(), server);
    }

    FakeHttpServer server;
    std::ostringstream errors;
    // Both variables are unset for each test so the runner's environment cannot change the gateway
    // or the key; with neither set, the reports use gateway 20.
    ScopedEnv no_key{"TARVO_W3C_API_KEY", nullptr};
    ScopedEnv default_gateway{"TARVO_W3C_GATEWAY", nullptr};
};

TEST_F(NetworkChecksTest, MetaReportsBannerLinksUpdateAndChangelog) {
    server.reply("/meta/info.json", json(R"({"message":"  Season 9 is live \n","links":[
        {"label":"Site","url":"https://example.org"},{"label":"Discord","url":"https://example.org/chat"}]})"));
    server.reply("/meta/changelog.json", json(R"({"latest":"0.4.0","entries":[
        {"version":"0.4.0","date":"2026-11-02","changes":["Faster overlay","New chat panel"]},
        {"version":"0.3.0","date":"2026-09-15","changes":[]}]})"));
    test::expect_golden_file(golden_path("meta_report.txt"), meta_report());
    EXPECT_EQ(errors.str(), "");
}

TEST_F(NetworkChecksTest, MetaWithoutDocuments) {
    server.reply("/meta/info.json", json(R"({"message":"   ","links":[]})"));
    server.reply("/meta/changelog.json", json("not json"));
    const std::string empty_feed =
        "base    : http://127.0.0.1:PORT/meta\n"
        "build   : 0.3.0\n"
        "banner  : (none)\n"
        "links   : 0\n"
        "update  : up to date\n"
        "entries : 0\n";
    // A message of only blanks counts as no banner. A changelog that cannot be parsed leaves the
    // report at up to date with no entries, while the reason goes to errors.
    EXPECT_EQ(meta_report(), empty_feed);
    EXPECT_EQ(errors.str(),
              "meta: changelog.json could not be parsed: error decoding response body for url (" + server.base_url() +
                  "/meta/changelog.json)\n");

    errors.str("");
    server.reply("/meta/info.json", json("", 404));
    // A 404 for info.json gives the same report; only the error text differs.
    EXPECT_EQ(meta_report(), empty_feed);
    EXPECT_NE(errors.str().find("meta: info.json returned 404"), std::string::npos) << errors.str();
}

TEST_F(NetworkChecksTest, FeedTextsCannotSteerTheTerminal) {
    server.reply("/meta/info.json", json(R"({"message":"\u001b[2Jhi","links":[{"label":"a\r","url":"b\u009b"}]})"));
    server.reply("/meta/changelog.json", json(R"({"latest":"9\n","entries":[]})"));
    const std::string r = "\xEF\xBF\xBD";
    std::string report = meta_report();
    // Each control character, in the banner, in the link's label and URL and in the version,
    // becomes r in the report.
    EXPECT_NE(report.find("banner  : " + r + "[2Jhi\nlinks   : 1\n  a" + r + " -> b" + r + "\nupdate  : 9" + r +
                          " is newer"),
              std::string::npos)
        << report;
}

// The tag's '#' is sent as %23. This target must match the client's request exactly, including the
// gateWay spelling, which differs from the gateway of the search targets.
const char* const kStatsTarget = "/api/players/Me%231/game-mode-stats?gateWay=20&season=21";

class W3cCheckTest : public NetworkChecksTest {
protected:
    void SetUp() override {
        NetworkChecksTest::SetUp();
        // The report's season is the first id listed, 21.
        server.reply("/api/ladder/seasons", json(R"([{"id":21},{"id":20}])"));
        // A row without losses reports 0 and one without rank reports None, and the whole number
        // 1490 prints as 1490.0.
        server.reply(kStatsTarget, json(R"([
            {"gameMode":1,"race":2,"mmr":1523.0,"rank":40,"wins":10,"losses":5},
            {"gameMode":2,"race":2,"mmr":1700.5,"wins":1},
            {"gameMode":1,"race":4,"mmr":1490,"wins":7,"losses":8}])"));
        // Me#1 has both values and prints currentMmr 1523. Foe#2 has only oldMmr and prints
        // 1601.5. The last player has neither a tag nor an MMR and prints None for both.
        server.reply("/api/matches/ongoing/Me%231", json(R"({"id":"o1","mapName":"Echo Isles","teams":[
            {"players":[{"battleTag":"Me#1","race":2,"oldMmr":1500,"currentMmr":1523}]},
            {"players":[{"battleTag":"Foe#2","race":8,"oldMmr":1601.5},{"race":1}]}]})"));
        server.reply("/api/matches/search?playerId=Me%231&gateway=20&season=21&offset=0&pageSize=3",
                     json(R"({"matches":[{"teams":[]},{"teams":[]}],"count":57})"));
        // The third game's tag is me#1 in lower case, yet it counts as a win, so the tally is 2-1
        // over 3 games.
        server.reply("/api/matches/search?playerId=Me%231&gateway=20&season=21&offset=0&pageSize=100"
                     "&opponentId=Foe%232",
                     json(R"({"matches":[
            {"teams":[{"players":[{"battleTag":"Me#1","won":true}]},{"players":[{"battleTag":"Foe#2","won":false}]}]},
            {"teams":[{"players":[{"battleTag":"Me#1","won":false}]},{"players":[{"battleTag":"Foe#2","won":true}]}]},
            {"teams":[{"players":[{"battleTag":"me#1","won":true}]},{"players":[{"battleTag":"Foe#2","won":false}]}]}],
            "count":3})"));
    }
};

TEST_F(W3cCheckTest, WithAnOpponent) {
    // Of the two gameMode 1 rows, the report picks the race 4 one, with mmr 1490.0.
    EXPECT_EQ(w3c_report("Me#1", "Foe#2"),
              "base    : http://127.0.0.1:PORT/api\n"
              "gateway : 20\n"
              "season  : Some(21)\n"
              "stats   : 3 rows\n"
              "  gameMode=Some(1) race=Some(2) mmr=Some(1523.0) rank=Some(40) W/L=10/5\n"
              "  gameMode=Some(2) race=Some(2) mmr=Some(1700.5) rank=None W/L=1/0\n"
              "  gameMode=Some(1) race=Some(4) mmr=Some(1490.0) rank=None W/L=7/8\n"
              "picked 1v1: mmr=Some(1490.0) rank=None\n"
              "ongoing : map=Some(\"Echo Isles\")\n"
              "  Some(\"Me#1\") race=Some(2) mmr=Some(1523.0)\n"
              "  Some(\"Foe#2\") race=Some(8) mmr=Some(1601.5)\n"
              "  None race=Some(1) mmr=None\n"
              "history : 2 matches (count=57)\n"
              "h2h vs Foe#2: 2-1 (3 games)\n");
}

TEST_F(W3cCheckTest, WithoutAnOpponentNothingIsAskedOrPrintedAboutOne) {
    std::string report = w3c_report("Me#1", std::nullopt);
    EXPECT_TRUE(report.ends_with("history : 2 matches (count=57)\n")) << report;
    // Seasons, stats, ongoing and the three-match history are fetched; the head-to-head search is
    // never made.
    EXPECT_EQ(server.requests().size(), 4u);
}

TEST_F(W3cCheckTest, WithoutASeasonTheRestAsksForSeasonZero) {
    server.reply("/api/ladder/seasons", json("[]"));
    server.reply("/api/matches/ongoing/Me%231", json("", 204));
    EXPECT_EQ(w3c_report("Me#1", "Foe#2"),
              "base    : http://127.0.0.1:PORT/api\n"
              "gateway : 20\n"
              "season  : None\n"
              "could not fetch the season\n"
              "ongoing : none (204)\n"
              "history : none\n"
              "h2h     : no data\n");
    std::vector<RecordedRequest> requests = server.requests();
    // With no season the stats request is skipped, leaving seasons, ongoing and the two searches,
    // both with season=0.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[2].target, "/api/matches/search?playerId=Me%231&gateway=20&season=0&offset=0&pageSize=3");
    EXPECT_EQ(requests[3].target,
              "/api/matches/search?playerId=Me%231&gateway=20&season=0&offset=0&pageSize=100&opponentId=Foe%232");
}

TEST_F(W3cCheckTest, WithoutAOneVersusOneRow) {
    // A list with no gameMode 1 row and an empty list both leave picked 1v1 at none.
    for (const char* rows : {R"([{"gameMode":2,"race":1,"wins":3}])", "[]"}) {
        server.reply(kStatsTarget, json(rows));
        std::string report = w3c_report("Me#1", std::nullopt);
        EXPECT_NE(report.find("\npicked 1v1: none\nongoing : map="), std::string::npos) << report;
    }
    server.reply(kStatsTarget, json("", 500));
    // A failed stats request reports 0 rows, and the report goes on.
    EXPECT_NE(w3c_report("Me#1", std::nullopt).find("\nstats   : 0 rows\npicked 1v1: none\n"), std::string::npos);
}

TEST_F(W3cCheckTest, TheConfiguredGatewayIsReportedAndUsed) {
    ScopedEnv gateway("TARVO_W3C_GATEWAY", "30");
    std::string report = w3c_report("Me#1", std::nullopt);
    EXPECT_NE(report.find("gateway : 30\n"), std::string::npos) << report;
    // Request 1 is the stats request, which now carries gateWay=30.
    EXPECT_EQ(server.requests().at(1).target, "/api/players/Me%231/game-mode-stats?gateWay=30&season=21");
}

}  // namespace
}  // namespace tarvo
