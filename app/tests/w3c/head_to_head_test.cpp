/*
 * Checks the head-to-head lookup against a fake HTTP server, along with the match helpers it
 * depends on. The fixture points the API base at the server, and each lookup test registers a
 * reply for the single search URL the lookup is expected to build. Other tests build matches and
 * mode stats by hand. They pin down how a player is found by battle tag, what counts as a draw and
 * which stats row is chosen.
 */
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/fake_http_server.h"
#include "w3c/head_to_head.h"

namespace tarvo {
namespace {

MatchPlayer player(std::optional<std::string> tag, std::optional<bool> won, std::optional<std::string> name = {}) {
    MatchPlayer p;
    p.battleTag = std::move(tag);
    p.won = won;
    p.name = std::move(name);
    return p;
}

Match match_of(std::vector<std::vector<MatchPlayer>> teams) {
    Match m;
    for (auto& players : teams) m.teams.push_back(MatchTeam{std::move(players)});
    return m;
}

class HeadToHeadTest : public ::testing::Test {
protected:
    void SetUp() override {
        http_global_init();
        config.api_base = server.base_url() + "/api";
        config.client = std::make_shared<HttpClient>();
    }

    // Both battle tags go into the query with # encoded as %23. Gateway 20, offset 0 and page size
    // 100 stay fixed, and only the season varies between calls.
    const std::string search_target =
        "/api/matches/search?playerId=Me%231&gateway=20&season=7&offset=0&pageSize=100&opponentId=Them%232";
    FakeHttpServer server;
    W3cConfig config;
};

TEST_F(HeadToHeadTest, CountsWinsAndLossesAndSkipsDrawsAndUnknowns) {
    FakeHttpReply reply;
    reply.body = R"({"count":99,"matches":[
        {"teams":[{"players":[{"battleTag":"me#1","won":true}]},{"players":[{"battleTag":"Them#2","won":false}]}]},
        {"teams":[{"players":[{"battleTag":"ME#1","won":false}]},{"players":[{"battleTag":"Them#2","won":true}]}]},
        {"teams":[{"players":[{"battleTag":"Me#1","won":true}]},{"players":[{"battleTag":"Them#2","won":false}]}]},
        {"teams":[{"players":[{"battleTag":"Me#1","won":false}]},{"players":[{"battleTag":"Them#2","won":false}]}]},
        {"teams":[{"players":[{"battleTag":"Me#1"}]},{"players":[{"battleTag":"Them#2","won":true}]}]},
        {"teams":[{"players":[{"battleTag":"Someone#3","won":true}]}]},
        {"teams":[]}
    ]})";
    server.reply(search_target, reply);

    std::optional<HeadToHeadRecord> record = fetch_head_to_head(config, "Me#1", "Them#2", 7);
    ASSERT_TRUE(record.has_value());
    // The first and third matches are wins and the second is a loss, found despite the "ME#1"
    // casing. The draw, the match with no result for Me#1, the match without Me#1 and the empty
    // match are skipped. A count of 99 still leads to only one request.
    EXPECT_EQ(*record, (HeadToHeadRecord{"Me#1", "Them#2", 2, 1}));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, search_target);
}

TEST_F(HeadToHeadTest, AnEmptyPageGivesZeroAndAFailedSearchGivesNone) {
    FakeHttpReply empty;
    empty.body = R"({"matches":[]})";
    server.reply(search_target, empty);
    // An empty page still yields a record, with zero wins and zero losses.
    EXPECT_EQ(fetch_head_to_head(config, "Me#1", "Them#2", 7), (HeadToHeadRecord{"Me#1", "Them#2", 0, 0}));

    EXPECT_FALSE(fetch_head_to_head(config, "Me#1", "Them#2", 8).has_value());  // 404
}

TEST(MatchLookups, FindMatchPlayer) {
    Match match = match_of({
        {player(std::nullopt, true, "Name#9"), player("\xC3\x89ric#5", true)},
        {player("Dup#1", false), player("dup#1", true)},
        {player("Dup#1", true)},
    });
    struct Case {
        const char* tag;
        const MatchPlayer* expected;
    } cases[] = {
        {"DUP#1", &match.teams[1].players[0]},  // ASCII case ignored; the first in team order
        {"\xC3\x89RIC#5", &match.teams[0].players[1]},
        {"\xC3\xA9ric#5", nullptr},  // the case of a non-ASCII letter counts
        {"Name#9", nullptr},         // the name is not consulted
        {"Dup#", nullptr},
        {"", nullptr},
    };
    // The first player has only a name and no battle tag, so a lookup of that name finds nothing.
    // A partial tag or an empty tag matches no one.
    for (const Case& c : cases) EXPECT_EQ(find_match_player(match, c.tag), c.expected) << c.tag;
    EXPECT_EQ(find_match_player(Match{}, "Dup#1"), nullptr);
}

// A draw needs at least one player, and every player must have a known result of false. No
// players, an unknown result or any win rules it out.
TEST(MatchLookups, MatchIsDraw) {
    EXPECT_FALSE(match_is_draw(Match{}));
    EXPECT_FALSE(match_is_draw(match_of({{}, {}})));
    EXPECT_TRUE(match_is_draw(match_of({{player("a", false)}, {player("b", false)}})));
    EXPECT_FALSE(match_is_draw(match_of({{player("a", false)}, {player("b", std::nullopt)}})));
    EXPECT_FALSE(match_is_draw(match_of({{player("a", false)}, {player("b", true)}})));
}

GameModeStats row(std::optional<std::uint32_t> mode, std::optional<std::uint32_t> wins,
                  std::optional<std::uint32_t> losses) {
    GameModeStats stats;
    stats.gameMode = mode;
    stats.wins = wins;
    stats.losses = losses;
    return stats;
}

TEST(MatchLookups, MostPlayedModeStats) {
    constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
    struct Case {
        const char* why;
        std::vector<GameModeStats> rows;
        int expected;  // index, or -1 for none
    } cases[] = {
        {"only mode 1 counts", {row(2, 100, 100), row(1, 1, 0), row(std::nullopt, 50, 50)}, 1},
        {"a tie goes to the later row", {row(1, 10, 5), row(1, 7, 8)}, 1},
        {"absent counts as zero", {row(1, std::nullopt, 20), row(1, 19, std::nullopt)}, 0},
        {"no row of the mode", {row(2, 1, 1)}, -1},
        {"empty list", {}, -1},
        {"sums do not wrap", {row(1, kMax, 1), row(1, 10, 10)}, 0},
    };
    // Rows are ranked by wins plus losses. In "sums do not wrap", 4294967295 + 1 = 4294967296 must
    // beat 20, which a 32-bit sum would wrap to 0. In "absent counts as zero", row 0 has 20
    // against 19.
    for (const Case& c : cases) {
        const GameModeStats* chosen = most_played_mode_stats(c.rows, 1);
        const GameModeStats* expected = c.expected < 0 ? nullptr : &c.rows[static_cast<std::size_t>(c.expected)];
        EXPECT_EQ(chosen, expected) << c.why;
    }
}

}  // namespace
}  // namespace tarvo
