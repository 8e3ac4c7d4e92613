/*
 * Checks how a user-typed source becomes chat pages and a LiveChat. It tests the pure rules for
 * channel addresses, video ids, continuation entries and poll delays, then runs open_live_chat
 * against a local fake server. The fixture passes the server's base address as the origin, so
 * handles and video ids resolve to it. serve_chat_page installs a chat page for one video id, and
 * targets lists the requested paths in order. The server tests follow a source through the channel
 * page to the chat page and check escaping, the client-version default, every failure text, the
 * body and values limits and the https upgrade of typed addresses.
 */
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/fake_http_server.h"
#include "support/hostile_bodies.h"
#include "support/resident_growth.h"
#include "support/sanitizer.h"
#include "support/youtube_pages.h"
#include "youtube/chat_poll.h"
#include "youtube/live_chat.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using test::ChatPageParts;

// An origin that the pure URL tests resolve handles and channel ids against; no request is sent to
// it.
constexpr std::string_view kOrigin = "https://yt.example";

TEST(ChannelLiveUrl, EachKindOfSource) {
    struct Case {
        const char* source;
        const char* url;
    } cases[] = {
        {"@SomeChannel", "https://yt.example/@SomeChannel/live"},
        {"SomeChannel", "https://yt.example/@SomeChannel/live"},
        {"UCabcdefghijklmnopqrstuv", "https://yt.example/channel/UCabcdefghijklmnopqrstuv/live"},  // 24 bytes
        {"UCabcdefghijklmnopqrs", "https://yt.example/channel/UCabcdefghijklmnopqrs/live"},        // 21 bytes
        {"UCabcdefghijklmnopqr", "https://yt.example/@UCabcdefghijklmnopqr/live"},                 // 20 bytes
        {"https://www.youtube.com/@name/live/", "https://www.youtube.com/@name/live"},
        {"https://www.youtube.com/@name/", "https://www.youtube.com/@name/live"},
        {"https://www.youtube.com/@name/live/live", "https://www.youtube.com/@name/live"},
        {"http://127.0.0.1:9/@name//", "http://127.0.0.1:9/@name/live"},
        // Plain http is asked for over https on the same host; only a loopback host keeps it.
        {"http://www.youtube.com/@name/live", "https://www.youtube.com/@name/live"},
        {"http://youtu.be/abcDEF12_-9", "https://youtu.be/abcDEF12_-9/live"},
        {"http://localhost:8080/@name", "http://localhost:8080/@name/live"},
        {"http://127.0.0.1.example.com/@name", "https://127.0.0.1.example.com/@name/live"},
        {"HTTPS://www.youtube.com/@name", "https://yt.example/@HTTPS%3A%2F%2Fwww.youtube.com%2F@name/live"},
        // Outside text in a handle stays inside its one path segment.
        {"@a/b?c#d", "https://yt.example/@a%2Fb%3Fc%23d/live"},
        {"my channel", "https://yt.example/@my%20channel/live"},
        {"@Café", "https://yt.example/@Caf%C3%A9/live"},
        // A typed address keeps its delimiters and escapes; only what cannot
        // stand in an address is escaped.
        {"https://www.youtube.com/@na me/live?x=%41&é", "https://www.youtube.com/@na%20me/live?x=%41&%C3%A9/live"},
        {"https://www.youtube.com/@a\x01\x7f", "https://www.youtube.com/@a%01%7F/live"},
    };
    // Sources that are not addresses are placed under kOrigin.
    for (const Case& c : cases) EXPECT_EQ(channel_live_url(c.source, kOrigin), c.url) << c.source;
}

// Ten or twelve bytes fail, as does a space or a dot among otherwise valid bytes.
TEST(VideoIdRule, ElevenBytesOfLettersDigitsDashAndUnderscore) {
    struct Case {
        const char* source;
        bool video;
    } cases[] = {
        {"abcDEF12_-9", true},   {"AAAAAAAAAAA", true},   {"abcDEF12_-", false},  {"abcDEF12_-9x", false},
        {"abcDEF12 -9", false},  {"abcDEF12.-9", false},  {"abcDEF1\xc3\xa9", false},  // 11 bytes, one letter é
    };
    for (const Case& c : cases) EXPECT_EQ(looks_like_video_id(c.source), c.video) << c.source;
}

// Invalidation is tried before timed and before reload, and only the first kind present is read.
// If that kind has no string token, the result is empty even when a later kind has one. timeoutMs
// passes through unclamped only as a non-negative integer that fits in 64 bits. Negative,
// fractional, exponent form (even 5e3), too large, text or missing values all give 3000, while the
// replay's 0 stays 0.
TEST(Continuation, KindOrderTokenAndTimeout) {
    struct Case {
        const char* name;
        const char* object;
        std::optional<std::string> token;
        std::uint64_t timeout_ms;
    } cases[] = {
        {"timed", R"({"timedContinuationData":{"continuation":"T","timeoutMs":500}})", "T", 500},
        {"passed on unclamped", R"({"invalidationContinuationData":{"continuation":"T","timeoutMs":20000}})", "T",
         20000},
        {"negative", R"({"timedContinuationData":{"continuation":"T","timeoutMs":-5}})", "T", 3000},
        {"fractional", R"({"timedContinuationData":{"continuation":"T","timeoutMs":2.5}})", "T", 3000},
        {"exponent", R"({"timedContinuationData":{"continuation":"T","timeoutMs":5e3}})", "T", 3000},
        {"huge", R"({"timedContinuationData":{"continuation":"T","timeoutMs":1e300}})", "T", 3000},
        {"beyond 64 bits", R"({"timedContinuationData":{"continuation":"T","timeoutMs":99999999999999999999}})", "T",
         3000},
        {"text", R"({"timedContinuationData":{"continuation":"T","timeoutMs":"500"}})", "T", 3000},
        {"none", R"({"reloadContinuationData":{"continuation":"R"}})", "R", 3000},
        {"replay", R"({"liveChatReplayContinuationData":{"continuation":"P","timeoutMs":0}})", "P", 0},
        {"first kind present wins",
         R"({"reloadContinuationData":{"continuation":"R"},"invalidationContinuationData":{"continuation":"I"}})", "I",
         3000},
        {"first kind lacks a token",
         R"({"invalidationContinuationData":{"timeoutMs":1},"timedContinuationData":{"continuation":"T"}})",
         std::nullopt, 0},
        {"token not a string", R"({"timedContinuationData":{"continuation":5}})", std::nullopt, 0},
        {"entry not an object", R"({"timedContinuationData":"T"})", std::nullopt, 0},
        {"no kind", R"({"other":{"continuation":"T"}})", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        std::optional<Continuation> parsed = parse_continuation(nlohmann::json::parse(c.object));
        ASSERT_EQ(parsed.has_value(), c.token.has_value()) << c.name;
        if (!parsed) continue;
        EXPECT_EQ(parsed->token, *c.token) << c.name;
        EXPECT_EQ(parsed->timeout_ms, c.timeout_ms) << c.name;
    }
}

// Clamps a timeout to 1000 to 10000 ms: 500 rises to 1000, 3000 stays, and UINT64_MAX falls to
// 10000.
TEST(PollDelay, KeptWithinOneAndTenSeconds) {
    EXPECT_EQ(poll_delay_ms(0), 1000u);
    EXPECT_EQ(poll_delay_ms(500), 1000u);
    EXPECT_EQ(poll_delay_ms(1000), 1000u);
    EXPECT_EQ(poll_delay_ms(3000), 3000u);
    EXPECT_EQ(poll_delay_ms(10000), 10000u);
    EXPECT_EQ(poll_delay_ms(20000), 10000u);
    EXPECT_EQ(poll_delay_ms(UINT64_MAX), 10000u);
}

// Paths such as "/@x/live" are appended to the base, so it must not end in a slash.
TEST(YoutubeBase, IsHttpsWithoutATrailingSlash) {
    EXPECT_TRUE(YOUTUBE_BASE.starts_with("https://"));
    EXPECT_FALSE(YOUTUBE_BASE.ends_with("/"));
}

// The user agent's length is pinned at 111 bytes. The YouTube options change the agent but keep
// the default timeout.
TEST(UserAgent, TheBrowserOfTheChatPages) {
    EXPECT_EQ(kYoutubeUserAgent.size(), 111u);
    EXPECT_EQ(youtube_client_options().user_agent, kYoutubeUserAgent);
    EXPECT_EQ(youtube_client_options().timeout, HttpClientOptions{}.timeout);
}

class OpenLiveChatTest : public ::testing::Test {
protected:
    void SetUp() override { http_global_init(); }

    std::string origin() const { return server.base_url(); }

    // Every open goes through the fixture's shared client, with the fake server as origin.
    Result<LiveChat> open(std::string_view source) { return open_live_chat(client, source, origin()); }

    void serve_chat_page(std::string_view video_id, const ChatPageParts& parts = {}) {
        server.reply(test::chat_page_target(video_id), test::html_reply(test::live_chat_page(parts)));
    }

    std::vector<std::string> targets() const { return test::request_targets(server); }

    FakeHttpServer server;
    std::shared_ptr<HttpClient> client = std::make_shared<HttpClient>(youtube_client_options());
};

// The source is trimmed, U+3000 included, before it becomes a handle. Two GETs follow in order,
// the channel page and then the chat page. Both carry Accept-Language en-US,en and the browser
// user agent, and neither sends a cookie. The LiveChat keeps the very client it was opened with.
TEST_F(OpenLiveChatTest, AHandleReadsTheChannelPageThenTheChatPage) {
    server.reply("/@SomeStreamer/live", test::html_reply(test::channel_live_page(origin(), "vid123abc_-")));
    serve_chat_page("vid123abc_-");
    Result<LiveChat> chat = open("  SomeStreamer \u3000");
    ASSERT_TRUE(chat.ok()) << chat.error();
    EXPECT_EQ(chat->video_id, "vid123abc_-");
    EXPECT_EQ(chat->api_key, "KEY123");
    EXPECT_EQ(chat->client_version, "2.20250101.01.00");
    EXPECT_EQ(chat->continuation, "TOKEN0");
    EXPECT_EQ(chat->client, client);

    std::vector<RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/@SomeStreamer/live");
    EXPECT_EQ(requests[1].target, "/live_chat?v=vid123abc_-");
    for (const RecordedRequest& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.header("Accept-Language"), "en-US,en");
        EXPECT_EQ(request.header("User-Agent"), std::string(kYoutubeUserAgent));
        EXPECT_FALSE(request.header("Cookie").has_value());
    }
}

TEST_F(OpenLiveChatTest, EachKindOfSourceReachesItsPages) {
    server.reply("/@Handle/live", test::html_reply(test::channel_live_page(origin(), "fromHandle1")));
    server.reply("/channel/UCabcdefghijklmnopqrstuv/live",
                 test::html_reply(test::channel_live_page(origin(), "fromChannel")));
    // An address page without a canonical link: the first "videoId" counts.
    server.reply("/@typed/live", test::html_reply(R"(<script>{"videoId":"fromAddress","videoId":"second"}</script>)"));
    // Registers a chat page for every id a case will reach, including the empty one.
    for (const char* id : {"fromHandle1", "fromChannel", "fromAddress", "abcDEF12_-9", "fromQuery", ""}) {
        serve_chat_page(id);
    }
    // A bare video id and a watch address skip the channel page. From a watch address only the v
    // value is taken, and the chat page is still fetched from the origin rather than the address's
    // host. An empty v gives an empty id and a request for "/live_chat?v=".
    struct Case {
        std::string source;
        const char* video_id;
        std::vector<std::string> targets;
    } cases[] = {
        {"@Handle", "fromHandle1", {"/@Handle/live", "/live_chat?v=fromHandle1"}},
        {"UCabcdefghijklmnopqrstuv", "fromChannel",
         {"/channel/UCabcdefghijklmnopqrstuv/live", "/live_chat?v=fromChannel"}},
        {origin() + "/@typed/", "fromAddress", {"/@typed/live", "/live_chat?v=fromAddress"}},
        {"abcDEF12_-9", "abcDEF12_-9", {"/live_chat?v=abcDEF12_-9"}},
        {"https://www.youtube.com/watch?v=fromQuery&t=10s", "fromQuery", {"/live_chat?v=fromQuery"}},
        {"https://www.youtube.com/watch?v=", "", {"/live_chat?v="}},
    };
    // `seen` counts the targets earlier cases produced, so each case compares only the requests it
    // added.
    std::size_t seen = 0;
    for (const Case& c : cases) {
        Result<LiveChat> chat = open(c.source);
        ASSERT_TRUE(chat.ok()) << c.source << ": " << chat.error();
        EXPECT_EQ(chat->video_id, c.video_id) << c.source;
        std::vector<std::string> all = targets();
        EXPECT_EQ(std::vector<std::string>(all.begin() + seen, all.end()), c.targets) << c.source;
        seen = all.size();
    }
}

// The id scraped from the canonical link, "a&b#c", is sent as a%26b%23c, and the key "k&y=1" goes
// into the poll's query as k%26y%3D1. A typed id with a space and a slash is escaped too. The
// targets registered for each step are the escaped forms.
TEST_F(OpenLiveChatTest, ScrapedAndTypedIdsAreEscapedAsQueryValues) {
    server.reply("/@Handle/live", test::html_reply("<link rel=\"canonical\" href=\"" + origin() + "/watch?v=a&b#c\">"));
    serve_chat_page("a%26b%23c", ChatPageParts{"k&y=1", "2.1", "T"});
    Result<LiveChat> chat = open("@Handle");
    ASSERT_TRUE(chat.ok()) << chat.error();
    EXPECT_EQ(chat->video_id, "a&b#c");
    EXPECT_EQ(chat->api_key, "k&y=1");

    server.reply("/youtubei/v1/live_chat/get_live_chat?key=k%26y%3D1", test::json_reply(test::live_chat_answer({})));
    ASSERT_TRUE(fetch_live_chat(*chat).ok());

    serve_chat_page("x%20y%2Fz");
    EXPECT_TRUE(open("https://www.youtube.com/watch?v=x y/z").ok());
    EXPECT_EQ(targets().back(), "/live_chat?v=x%20y%2Fz");
}

TEST_F(OpenLiveChatTest, WithoutAClientVersionTheDefaultIsUsed) {
    serve_chat_page("abcDEF12_-9", ChatPageParts{"KEY123", std::nullopt, "TOKEN0"});
    Result<LiveChat> chat = open("abcDEF12_-9");
    ASSERT_TRUE(chat.ok()) << chat.error();
    EXPECT_EQ(chat->client_version, kDefaultClientVersion);
}

// Eleven-byte sources such as noKeyPage01 count as video ids and go straight to their chat page.
// Quiet, NotFound and Gone are handles, so their channel page is read first. A page without a
// video id and a 404 give the same "not live" text, and the name in it is trimmed. A chat-page
// token entry lacking its continuation reads the same as an empty list.
TEST_F(OpenLiveChatTest, EveryFailureText) {
    server.reply("/@Quiet/live", test::html_reply("<html>offline</html>"));
    FakeHttpReply cut_channel = test::html_reply(test::channel_live_page(origin(), "abcDEF12_-9"));
    cut_channel.cut_short = true;
    server.reply("/@Gone/live", cut_channel);
    server.reply("/@NotFound/live", test::html_reply("<html>404</html>", 404));
    server.reply(test::chat_page_target("noKeyPage01"), test::html_reply("<html>no config</html>"));
    server.reply(test::chat_page_target("noDataPage1"), test::html_reply(R"({"INNERTUBE_API_KEY":"K"})"));
    server.reply(test::chat_page_target("noTokenPag1"),
                 test::html_reply(R"({"INNERTUBE_API_KEY":"K"} var ytInitialData = {"contents":{"liveChatRenderer":)"
                                  R"({"continuations":[]}}};)"));
    server.reply(test::chat_page_target("badTokenPg1"),
                 test::html_reply(R"({"INNERTUBE_API_KEY":"K"} var ytInitialData = {"contents":{"liveChatRenderer":)"
                                  R"({"continuations":[{"timedContinuationData":{"timeoutMs":1}}]}}};)"));
    FakeHttpReply cut_chat = test::html_reply(test::live_chat_page());
    cut_chat.cut_short = true;
    server.reply(test::chat_page_target("cutChatPag1"), cut_chat);

    struct Case {
        std::string source;
        std::string error;
    } cases[] = {
        {" \t\u00a0", "no channel or video given"},
        {" Quiet ", "Quiet does not seem to be live right now"},
        {"NotFound", "NotFound does not seem to be live right now"},
        {"Gone", origin() + "/@Gone/live body unreadable: "},
        {"noKeyPage01", "no INNERTUBE_API_KEY on the chat page \u2014 is the stream live?"},
        {"noDataPage1", "no ytInitialData on the chat page"},
        {"noTokenPag1", "no chat continuation token \u2014 chat may be disabled for this stream"},
        {"badTokenPg1", "no chat continuation token \u2014 chat may be disabled for this stream"},
        {"cutChatPag1", "live_chat body unreadable: "},
    };
    EXPECT_FALSE(open(" \n ").ok());
    EXPECT_TRUE(server.requests().empty());  // nothing to resolve, nothing sent
    for (const Case& c : cases) {
        Result<LiveChat> chat = open(c.source);
        ASSERT_FALSE(chat.ok()) << c.source;
        // An expected text ending in ": " is a prefix that must be followed by the reader's
        // detail.
        if (c.error.ends_with(": ")) {
            EXPECT_TRUE(chat.error().starts_with(c.error)) << chat.error();
            EXPECT_GT(chat.error().size(), c.error.size()) << chat.error();
        } else {
            EXPECT_EQ(chat.error(), c.error);
        }
    }
}

// A chat page whose initial data holds `values` empty objects beside a good
// first continuation.
test::Repetition chat_page_with_values(std::size_t values) {
    // The empty objects sit in an "x" array after a good continuation, so only the page's size or
    // value count can make it fail.
    return test::empty_objects_within(
        R"(<html><script>ytcfg.set({"INNERTUBE_API_KEY":"KEY123"});</script><script>var ytInitialData = )"
        R"({"contents":{"liveChatRenderer":{"continuations":[{"timedContinuationData":{"continuation":"T"}}],"x":[)",
        values, "]}}};</script></html>");
}

// Chat pages have a 16 MiB body limit, applied to the unpacked size. 60 KB of gzip that expands to
// 60 MiB fails just as 18 MB sent plainly does. Four million values fit under the limit but exceed
// the values budget, which shows up as missing ytInitialData. A page of 1000 values still opens.
TEST_F(OpenLiveChatTest, PagesPastTheBodyLimitOrTheValuesBudgetFailAndCostLittleMemory) {
    const std::string too_long = "live_chat body unreadable: the response body is larger than 16777216 bytes";
    struct Case {
        const char* what;
        FakeHttpReply reply;
        std::string error;
    } cases[] = {
        {"18 MB sent plainly", test::piecewise_reply(chat_page_with_values(6'000'000)), too_long},
        {"60 MiB in 60 KB of gzip", test::gzip_reply(chat_page_with_values(20'000'000)), too_long},
        // 12 MB unpacked, under the limit; without the budget its initial
        // data would be read whole, in over 300 MB.
        {"4 million values in 12 KB of gzip", test::gzip_reply(chat_page_with_values(4'000'000)),
         "no ytInitialData on the chat page"},
    };
    for (const Case& c : cases) {
        server.reply(test::chat_page_target("abcDEF12_-9"), c.reply);
        // A placeholder, so the result can be declared before the measured lambda assigns it.
        Result<LiveChat> chat = make_error("not opened");
        std::size_t growth = test::peak_resident_growth([&] { chat = open("abcDEF12_-9"); });
        ASSERT_FALSE(chat.ok()) << c.what;
        EXPECT_EQ(chat.error(), c.error) << c.what;
        // Skipped under AddressSanitizer, whose own allocations would exceed the bound.
        if (!test::kAddressSanitizer) {
            EXPECT_LT(growth, 64 * test::kMiB) << c.what;
        }
    }
    server.reply(test::chat_page_target("abcDEF12_-9"), test::gzip_reply(chat_page_with_values(1000)));
    EXPECT_TRUE(open("abcDEF12_-9").ok());
}

// A non-loopback http address is tried over https, and the error names the https address. The fake
// server's loopback http origin keeps http and opens.
TEST_F(OpenLiveChatTest, ATypedPlainHttpAddressIsAskedForOverHttps) {
    // No network in the test: the https request fails, where plain http was refused before sending.
    Result<LiveChat> chat = open("http://www.youtube.invalid/@name/live");
    ASSERT_FALSE(chat.ok());
    EXPECT_TRUE(chat.error().starts_with("https://www.youtube.invalid/@name/live failed: the request failed: "))
        << chat.error();

    server.reply("/@Local/live", test::html_reply(test::channel_live_page(origin(), "fromLocal01")));
    serve_chat_page("fromLocal01");
    EXPECT_TRUE(open(origin() + "/@Local").ok());
}

// A handle's failure names the full channel-page address, while a bare video id's failure only
// says "live_chat request failed". A 200 ms client timeout against a server that never answers
// names the address with "the request timed out".
TEST_F(OpenLiveChatTest, AFailedOrHungExchangeNamesTheAddress) {
    std::string closed_origin;
    {
        FakeHttpServer gone;
        closed_origin = gone.base_url();
    }
    Result<LiveChat> refused = open_live_chat(client, "Someone", closed_origin);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().starts_with(closed_origin + "/@Someone/live failed: the request failed: "))
        << refused.error();

    refused = open_live_chat(client, "abcDEF12_-9", closed_origin);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().starts_with("live_chat request failed: ")) << refused.error();

    FakeHttpReply silent;
    silent.never_answer = true;
    server.reply("/@Hung/live", silent);
    HttpClientOptions options = youtube_client_options();
    options.timeout = 200ms;
    Result<LiveChat> hung = open_live_chat(std::make_shared<HttpClient>(options), "Hung", origin());
    ASSERT_FALSE(hung.ok());
    EXPECT_EQ(hung.error(), origin() + "/@Hung/live failed: the request timed out");
}

}  // namespace
}  // namespace tarvo
