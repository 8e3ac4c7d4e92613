/*
 * Runs fetch_live_chat against a local fake server to check the poll request it sends and how each
 * answer turns into a ChatBatch. The fixture gives every test its own server and a client with the
 * YouTube options. chat_at builds a LiveChat starting from token TOKEN0, and answer installs the
 * reply for the poll target. The tests cover the JSON body, the 40-message cap, the delay clamp,
 * every failure text with the token left unchanged, the size and value limits with their memory
 * cost, and the token advancing across polls.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_http_server.h"
#include "support/hostile_bodies.h"
#include "support/resident_growth.h"
#include "support/sanitizer.h"
#include "support/youtube_pages.h"
#include "youtube/chat_poll.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;

class ChatPollTest : public ::testing::Test {
protected:
    void SetUp() override { http_global_init(); }

    // The fields are video id, key, client version, token, client and origin. `with` swaps in a
    // client with other options, such as the short timeout used against a hung server.
    LiveChat chat_at(std::string origin, std::shared_ptr<HttpClient> with = nullptr) {
        return LiveChat{"vid", "KEY123", "2.20250101.01.00", "TOKEN0", with ? with : client, std::move(origin)};
    }

    void answer(FakeHttpReply reply) { server.reply(std::string(test::kPollTarget), std::move(reply)); }

    FakeHttpServer server;
    std::shared_ptr<HttpClient> client = std::make_shared<HttpClient>(youtube_client_options());
};

// Four actions give two messages and two deletions. The Moderator badge colours the second name,
// and the answer's 500 ms timeout is raised to the one-second minimum. The answer moves
// chat.continuation from TOKEN0 to TOKEN1.
TEST_F(ChatPollTest, PostsTheContextAndTokenAndMovesToTheNextToken) {
    answer(test::json_reply(test::live_chat_answer(
        {test::text_message_action("M1", "@a", "one", "UCa"), test::deletion_action("M0"),
         test::text_message_action("M2", "@b", "two", "UCb", {"Moderator"}), test::author_removal_action("UCx")},
        "TOKEN1", "500")));
    LiveChat chat = chat_at(server.base_url());
    Result<ChatBatch> batch = fetch_live_chat(chat);
    ASSERT_TRUE(batch.ok()) << batch.error();
    EXPECT_EQ(batch->messages, (std::vector<ChatMessage>{{"M1", "@a", "", "one"}, {"M2", "@b", "#5e84f1", "two"}}));
    EXPECT_EQ(batch->authors, (std::vector<std::string>{"UCa", "UCb"}));
    EXPECT_EQ(batch->deleted, (std::vector<std::string>{"M0", "author:UCx"}));
    EXPECT_EQ(batch->delay_ms, 1000u);
    EXPECT_EQ(chat.continuation, "TOKEN1");

    std::vector<RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, test::kPollTarget);
    EXPECT_EQ(requests[0].body,
              R"({"context":{"client":{"clientName":"WEB","clientVersion":"2.20250101.01.00"}},"continuation":"TOKEN0"})");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].header("User-Agent"), std::string(kYoutubeUserAgent));
    // The page GETs made by open_live_chat send Accept-Language; the poll does not.
    EXPECT_FALSE(requests[0].header("Accept-Language").has_value());
}

// Quotes, backslashes and newlines in the token are escaped, while "</script>" passes through
// unchanged. The body therefore stays valid JSON whatever the page supplied.
TEST_F(ChatPollTest, TheBodyIsWrittenAsJsonWhateverTheTokenHolds) {
    LiveChat chat = chat_at(server.base_url());
    chat.continuation = "a\"b\\c\n";
    chat.client_version = "</script>";
    EXPECT_EQ(live_chat_request_body(chat),
              R"({"context":{"client":{"clientName":"WEB","clientVersion":"</script>"}},"continuation":"a\"b\\c\n"})");
}

// With 45 messages and 45 deletions, the first 40 messages are kept in order, M0 to M39, with
// authors cut to match. All 45 deletions pass.
TEST_F(ChatPollTest, AtMostFortyMessagesButEveryDeletion) {
    std::vector<std::string> actions;
    for (int i = 0; i < 45; ++i) actions.push_back(test::text_message_action("M" + std::to_string(i), "u", "t"));
    for (int i = 0; i < 45; ++i) actions.push_back(test::deletion_action("D" + std::to_string(i)));
    answer(test::json_reply(test::live_chat_answer(actions)));
    LiveChat chat = chat_at(server.base_url());
    Result<ChatBatch> batch = fetch_live_chat(chat);
    ASSERT_TRUE(batch.ok()) << batch.error();
    ASSERT_EQ(batch->messages.size(), 40u);
    EXPECT_EQ(batch->authors.size(), 40u);
    EXPECT_EQ(batch->messages.front().id, "M0");
    EXPECT_EQ(batch->messages.back().id, "M39");
    EXPECT_EQ(batch->deleted.size(), 45u);
}

// The answer's timeoutMs becomes the delay, clamped to 1 to 10 seconds: 500 gives 1000 and 20000
// gives 10000. A missing, negative, fractional or exponent value gives the 3000 default.
// 18446744073709551615 still fits in 64 bits, so it is clamped to 10000.
TEST_F(ChatPollTest, DelaysAndAnswersWithoutActions) {
    struct Case {
        std::optional<std::string_view> timeout;
        std::uint64_t delay_ms;
    } cases[] = {{"500", 1000}, {"20000", 10000}, {"1000", 1000}, {"10000", 10000}, {std::nullopt, 3000},
                 {"-5", 3000},  {"2.5", 3000},    {"1e30", 3000}, {"18446744073709551615", 10000}};
    for (const Case& c : cases) {
        answer(test::json_reply(test::live_chat_answer({}, "NEXT", c.timeout)));
        LiveChat chat = chat_at(server.base_url());
        Result<ChatBatch> batch = fetch_live_chat(chat);
        ASSERT_TRUE(batch.ok()) << batch.error();
        EXPECT_EQ(batch->delay_ms, c.delay_ms) << c.timeout.value_or("none");
        EXPECT_TRUE(batch->messages.empty());
        EXPECT_EQ(chat.continuation, "NEXT");
    }

    // An actions value that is an object rather than an array yields an empty batch instead of a
    // failure.
    answer(test::json_reply(
        R"({"continuationContents":{"liveChatContinuation":{"continuations":[{"timedContinuationData":{"continuation":"N"}}],"actions":{}}}})"));
    LiveChat chat = chat_at(server.base_url());
    Result<ChatBatch> batch = fetch_live_chat(chat);
    ASSERT_TRUE(batch.ok()) << batch.error();
    EXPECT_TRUE(batch->messages.empty());
    EXPECT_TRUE(batch->deleted.empty());
}

// Every failure, from an HTML error page to a continuation without a usable token, leaves
// chat.continuation at TOKEN0, so the next poll sends the same token again.
TEST_F(ChatPollTest, EveryFailureTextAndTheTokenKept) {
    FakeHttpReply cut = test::json_reply(test::live_chat_answer({test::text_message_action("M", "u", "t")}));
    cut.cut_short = true;
    struct Case {
        const char* name;
        FakeHttpReply reply;
        std::string error;  // a text ending in ": " is the start of the error
    } cases[] = {
        {"html error page", test::html_reply("<html><body>Too many requests</body></html>", 429),
         "get_live_chat returned no JSON: "},
        {"body cut short", cut, "get_live_chat returned no JSON: "},
        {"json error object", test::json_reply(R"({"error":{"code":403,"message":"The caller does not have permission"}})", 403),
         "chat ended or the response shape changed"},
        {"no continuation list", test::json_reply(R"({"continuationContents":{"liveChatContinuation":{"actions":[]}}})"),
         "no further continuation \u2014 the stream's chat has ended"},
        {"empty continuation list",
         test::json_reply(R"({"continuationContents":{"liveChatContinuation":{"continuations":[]}}})"),
         "no further continuation \u2014 the stream's chat has ended"},
        {"no token", test::json_reply(R"({"continuationContents":{"liveChatContinuation":{"continuations":[{"playerSeekContinuationData":{"continuation":"S"}}]}}})"),
         "continuation token missing"},
    };
    for (const Case& c : cases) {
        answer(c.reply);
        LiveChat chat = chat_at(server.base_url());
        Result<ChatBatch> batch = fetch_live_chat(chat);
        ASSERT_FALSE(batch.ok()) << c.name;
        // A prefix case must also carry some detail after the colon.
        if (c.error.ends_with(": ")) {
            EXPECT_TRUE(batch.error().starts_with(c.error)) << c.name << ": " << batch.error();
            EXPECT_GT(batch.error().size(), c.error.size()) << c.name;
        } else {
            EXPECT_EQ(batch.error(), c.error) << c.name;
        }
        EXPECT_EQ(chat.continuation, "TOKEN0") << c.name;
    }
}

// The inner server is destroyed at the end of its block, so its origin refuses connections. The
// second half uses a reply that never comes and a 200 ms client timeout.
TEST_F(ChatPollTest, ARefusedOrHungExchangeFailsWithTheClientError) {
    std::string closed_origin;
    {
        FakeHttpServer gone;
        closed_origin = gone.base_url();
    }
    LiveChat refused = chat_at(closed_origin);
    Result<ChatBatch> batch = fetch_live_chat(refused);
    ASSERT_FALSE(batch.ok());
    EXPECT_TRUE(batch.error().starts_with("get_live_chat failed: the request failed: ")) << batch.error();

    FakeHttpReply silent;
    silent.never_answer = true;
    answer(silent);
    HttpClientOptions options = youtube_client_options();
    options.timeout = 200ms;
    LiveChat hung = chat_at(server.base_url(), std::make_shared<HttpClient>(options));
    batch = fetch_live_chat(hung);
    ASSERT_FALSE(batch.ok());
    EXPECT_EQ(batch.error(), "get_live_chat failed: the request timed out");
    EXPECT_EQ(hung.continuation, "TOKEN0");
}

// Each generated answer is either larger than the 4 MiB body limit or holds more JSON values than
// the budget allows. Both kinds must fail with their own text, keep the token, and raise peak
// resident memory by less than 64 MiB.
TEST_F(ChatPollTest, AnswersPastTheBodyLimitOrTheValuesBudgetFailAndCostLittleMemory) {
    // The last would read as an answer of 1.3 million actions and move to the next token.
    std::vector<test::NamedReply> cases = test::answers_past_4_mib_or_the_values_budget(
        R"({"continuationContents":{"liveChatContinuation":{"continuations":)"
        R"([{"timedContinuationData":{"continuation":"T1"}}],"actions":[)",
        "]}}}");
    for (const test::NamedReply& c : cases) {
        answer(c.reply);
        LiveChat chat = chat_at(server.base_url());
        // Starts as an error so it can be declared before the measured lambda assigns it; "not
        // polled" would surface in the text check if the lambda never ran.
        Result<ChatBatch> batch = make_error("not polled");
        std::size_t growth = test::peak_resident_growth([&] { batch = fetch_live_chat(chat); });
        ASSERT_FALSE(batch.ok()) << c.what;
        EXPECT_EQ(batch.error(), c.past_the_limit
                                     ? "get_live_chat returned no JSON: the response body is larger than 4194304 bytes"
                                     : "get_live_chat returned no JSON: json holds too many values")
            << c.what;
        EXPECT_EQ(chat.continuation, "TOKEN0") << c.what;
        // The growth bound is skipped under AddressSanitizer, whose own memory use would swamp it.
        if (!test::kAddressSanitizer) {
            EXPECT_LT(growth, 64 * test::kMiB) << c.what;
        }
    }
}

// Three polls send TOKEN0, T1 and T2 in turn, each taken from the previous answer. The same
// message M1 comes back from both answers, so a poll does not drop a message an earlier poll
// returned.
TEST_F(ChatPollTest, RepeatedMessagesAreReturnedByEachPoll) {
    std::string once = test::live_chat_answer({test::text_message_action("M1", "u", "same")}, "T1");
    server.reply_sequence(std::string(test::kPollTarget),
                          {test::json_reply(once), test::json_reply(test::live_chat_answer(
                                                       {test::text_message_action("M1", "u", "same")}, "T2"))});
    LiveChat chat = chat_at(server.base_url());
    Result<ChatBatch> first = fetch_live_chat(chat);
    Result<ChatBatch> second = fetch_live_chat(chat);
    Result<ChatBatch> third = fetch_live_chat(chat);  // the last reply repeats
    ASSERT_TRUE(first.ok() && second.ok() && third.ok());
    EXPECT_EQ(first->messages, second->messages);
    EXPECT_EQ(chat.continuation, "T2");
    std::vector<RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_NE(requests[0].body.find("\"TOKEN0\""), std::string::npos);
    EXPECT_NE(requests[1].body.find("\"T1\""), std::string::npos);
    EXPECT_NE(requests[2].body.find("\"T2\""), std::string::npos);
}

}  // namespace
}  // namespace tarvo
