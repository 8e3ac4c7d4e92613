/*
 * Tests fetch_meta against a local FakeHttpServer. It requests info.json and then changelog.json
 * under a base URL and parses each one separately into an optional field of MetaFeed. It writes
 * one "meta:" line to the given stream for a status outside 2xx or a body that does not parse. A
 * refused connection or a time-out writes nothing. Each fixture instance owns its own server, a
 * default client and an error stream, and calls http_global_init before each test body.
 */
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "meta/meta_feed.h"
#include "support/fake_http_server.h"
#include "support/hostile_bodies.h"
#include "support/resident_growth.h"
#include "support/sanitizer.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;

FakeHttpReply reply_of(int status, std::string body) {
    FakeHttpReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

// A minimal valid changelog, used wherever the second document only needs to parse.
const char* const kChangelog = R"({"latest":"0.4.0","entries":[{"version":"0.4.0","changes":["x"]}]})";

class MetaFeedTest : public ::testing::Test {
protected:
    void SetUp() override { http_global_init(); }

    // The 300 ms limit makes stalled or endless replies end quickly in the time-out tests.
    HttpClient short_limit_client() {
        HttpClientOptions options;
        options.timeout = 300ms;
        return HttpClient(options);
    }

    // No trailing slash is kept, so document names are requested as "/meta/info.json".
    std::string base() const { return server.base_url() + "/meta"; }

    FakeHttpServer server;
    HttpClient client;
    std::ostringstream errors;
};

TEST_F(MetaFeedTest, BothDocumentsInOrderWithNoHeadersOfOurOwn) {
    server.reply("/meta/info.json", reply_of(200, R"({"message":"Hi","links":[{"label":"Site","url":"https://x"}]})"));
    // 299 still counts as success, so any 2xx status is accepted.
    server.reply("/meta/changelog.json", reply_of(299, kChangelog));
    MetaFeed feed = fetch_meta(client, base(), errors);

    ASSERT_TRUE(feed.info.has_value());
    EXPECT_EQ(feed.info->message, "Hi");
    ASSERT_TRUE(feed.changelog.has_value());
    EXPECT_EQ(feed.changelog->latest, "0.4.0");
    EXPECT_EQ(errors.str(), "");

    // The server records requests in arrival order, so this also pins info.json being fetched
    // first.
    std::vector<RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/meta/info.json");
    EXPECT_EQ(requests[1].target, "/meta/changelog.json");
    for (const RecordedRequest& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_FALSE(request.header("X-Api-Key").has_value());
        EXPECT_FALSE(request.header("User-Agent").has_value());
    }
}

TEST_F(MetaFeedTest, AStatusOutside2xxIsLoggedWithItsStandardPhrase) {
    server.reply("/meta/changelog.json", reply_of(200, kChangelog));
    struct Case {
        int status;
        const char* line;
    } cases[] = {
        {404, "meta: info.json returned 404 Not Found\n"},
        {300, "meta: info.json returned 300 Multiple Choices\n"},
        {500, "meta: info.json returned 500 Internal Server Error\n"},
        {599, "meta: info.json returned 599 <unknown status code>\n"},
    };
    // 599 has no standard reason phrase and is logged as "<unknown status code>"; 300 is outside
    // 2xx and fails like 404.
    for (const Case& c : cases) {
        server.reply("/meta/info.json", reply_of(c.status, "{}"));
        std::ostringstream lines;
        MetaFeed feed = fetch_meta(client, base(), lines);
        EXPECT_EQ(lines.str(), c.line);
        EXPECT_FALSE(feed.info.has_value());
        EXPECT_TRUE(feed.changelog.has_value());  // the other document is not affected
    }
}

TEST_F(MetaFeedTest, ABodyThatIsNotTheDocumentIsLoggedAsNotParsed) {
    // The log line quotes the full URL of the failed document.
    const std::string expected_info = "meta: info.json could not be parsed: error decoding response body for url (" +
                                      base() + "/info.json)\n";
    struct Case {
        int status;
        const char* body;
    } cases[] = {{204, ""}, {200, ""}, {200, "{\"message\":null}"}, {200, "\xEF\xBB\xBF{}"}, {200, "{} x"}};
    for (const Case& c : cases) {
        server.reply("/meta/info.json", reply_of(c.status, c.body));
        server.reply("/meta/changelog.json", reply_of(200, "[1]"));
        std::ostringstream lines;
        MetaFeed feed = fetch_meta(client, base(), lines);
        EXPECT_EQ(lines.str(), expected_info + "meta: changelog.json could not be parsed: error decoding response "
                                               "body for url (" + base() + "/changelog.json)\n")
            << c.body;
        // Both documents fail here, so the feed equals a default MetaFeed with neither set.
        EXPECT_EQ(feed, MetaFeed{});
    }
}

TEST_F(MetaFeedTest, ABodyThatBreaksOffIsLoggedAsNotParsed) {
    FakeHttpReply cut = reply_of(200, kChangelog);
    cut.cut_short = true;  // half the body, then the connection closes
    server.reply("/meta/info.json", reply_of(200, "{}"));
    server.reply("/meta/changelog.json", cut);
    std::ostringstream lines;
    MetaFeed feed = fetch_meta(client, base(), lines);
    // "{}" parses to a default Info, while the truncated changelog is reported as unparsed and not
    // dropped silently.
    EXPECT_EQ(feed.info, Info{});
    EXPECT_FALSE(feed.changelog.has_value());
    EXPECT_EQ(lines.str(), "meta: changelog.json could not be parsed: error decoding response body for url (" + base() +
                               "/changelog.json)\n");
}

TEST_F(MetaFeedTest, AnswersPastTheBodyLimitOrTheValuesBudgetAreNotParsedAndCostLittleMemory) {
    const std::string not_parsed = "meta: info.json could not be parsed: error decoding response body for url (" +
                                   base() + "/info.json)\n";
    server.reply("/meta/changelog.json", reply_of(200, kChangelog));
    // The last would read as 1.3 million empty links.
    auto cases = test::answers_past_4_mib_or_the_values_budget("{\"message\":\"x\",\"links\":[", "]}");
    for (const test::NamedReply& c : cases) {
        server.reply("/meta/info.json", c.reply);
        std::ostringstream lines;
        MetaFeed feed;
        // peak_resident_growth measures how far resident memory rises while the lambda runs.
        std::size_t growth = test::peak_resident_growth([&] { feed = fetch_meta(client, base(), lines); });
        EXPECT_EQ(lines.str(), not_parsed) << c.what;
        EXPECT_FALSE(feed.info.has_value()) << c.what;
        EXPECT_TRUE(feed.changelog.has_value()) << c.what;
        // AddressSanitizer adds memory overhead of its own, so the 64 MiB bound is checked only
        // without it.
        if (!test::kAddressSanitizer) {
            EXPECT_LT(growth, 64 * test::kMiB) << c.what;
        }
    }
}

TEST_F(MetaFeedTest, AnErrorStatusIsToldAtOnceAndABodyThatRunsOutOfTimeIsNotLogged) {
    server.reply("/meta/info.json", test::endless_reply(404));
    server.reply("/meta/changelog.json", test::endless_reply(200));
    HttpClient limited = short_limit_client();
    std::ostringstream lines;
    auto started = std::chrono::steady_clock::now();
    MetaFeed feed = fetch_meta(limited, base(), lines);
    // The 404 is told by its head; the 200's endless body ends with the 300 ms limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_EQ(lines.str(), "meta: info.json returned 404 Not Found\n");
    // The body that runs out of time leaves changelog unset without a log line, so only the 404 is
    // reported.
    EXPECT_EQ(feed, MetaFeed{});
}

TEST_F(MetaFeedTest, NoAnswerAtAllIsNotLogged) {
    int closed_port;
    {
        FakeHttpServer gone;
        closed_port = gone.port();
    }
    // The base has no "/meta" because nothing answers on this port anyway.
    MetaFeed unreachable = fetch_meta(client, "http://127.0.0.1:" + std::to_string(closed_port), errors);
    EXPECT_EQ(unreachable, MetaFeed{});

    FakeHttpReply silent;
    silent.never_answer = true;
    server.reply("/meta/info.json", silent);
    server.reply("/meta/changelog.json", reply_of(200, kChangelog));
    HttpClient limited = short_limit_client();
    MetaFeed timed_out = fetch_meta(limited, base(), errors);
    EXPECT_FALSE(timed_out.info.has_value());
    EXPECT_TRUE(timed_out.changelog.has_value());
    // Neither the refused connection nor the unanswered request wrote to the shared stream.
    EXPECT_EQ(errors.str(), "");
}

TEST_F(MetaFeedTest, RedirectsAreFollowed) {
    server.reply("/meta/info.json", FakeHttpReply::redirect(302, "/v2/info.json"));
    server.reply("/v2/info.json", reply_of(200, "{}"));
    MetaFeed feed = fetch_meta(client, base(), errors);
    // The 302 is followed to /v2/info.json, whose "{}" yields a default Info.
    EXPECT_EQ(feed.info, Info{});
}

TEST(MetaFeedBase, IsHttpsWithoutATrailingSlash) {
    // fetch_meta appends "/info.json" to the base, so a trailing slash would double it.
    EXPECT_TRUE(META_BASE.starts_with("https://"));
    EXPECT_FALSE(META_BASE.ends_with("/"));
}

}  // namespace
}  // namespace tarvo
