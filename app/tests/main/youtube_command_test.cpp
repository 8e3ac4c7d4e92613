/*
 * Runs the chat diagnostic diag_youtube against a fake HTTP server and a manual wait clock, and
 * checks the exact report it writes one line at a time. Each test queues replies for the poll
 * target in the order they are requested. It then passes a source string through run and compares
 * the collected lines. The clock records each wait the diagnostic asks for, so the pauses between
 * polls are checked without real sleeping.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/text.h"

#include "main/youtube_command.h"
#include "support/fake_http_server.h"
#include "support/manual_wait_clock.h"
#include "support/youtube_pages.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;

class YoutubeCommandTest : public ::testing::Test {
protected:
    // Every test starts with this video's chat page already served, so tests differ only in their
    // poll replies or in a source that takes another path.
    void SetUp() override {
        http_global_init();
        server.reply(test::chat_page_target("abcDEF12_-9"), test::html_reply(test::live_chat_page()));
    }

    // The report, one entry per line; `clock` records the waits.
    std::vector<std::string> run(const std::string& source) {
        // Each call builds a fresh client aimed at the fake server, so two runs in one test share
        // only the server and the clock.
        std::vector<std::string> lines;
        diag_youtube(source, std::make_shared<HttpClient>(youtube_client_options()), server.base_url(), clock,
                     [&](std::string_view line) { lines.emplace_back(line); });
        return lines;
    }

    FakeHttpServer server;
    test::ManualWaitClock clock;
};

std::vector<std::string> messages(int count, const std::string& prefix) {
    std::vector<std::string> actions;
    for (int i = 1; i <= count; ++i) {
        actions.push_back(test::text_message_action(prefix + std::to_string(i), "@user" + std::to_string(i),
                                                    "line " + std::to_string(i)));
    }
    return actions;
}

TEST_F(YoutubeCommandTest, ThreePollsEachWithItsFirstFiveMessages) {
    std::vector<std::string> first = messages(12, "A");
    first.push_back(test::deletion_action("A1"));
    server.reply_sequence(std::string(test::kPollTarget),
                          {test::json_reply(test::live_chat_answer(first, "T1", "2500")),
                           test::json_reply(test::live_chat_answer({}, "T2", "500")),
                           test::json_reply(test::live_chat_answer(messages(2, "C"), "T3", "20000"))});
    // A poll lists only its first five messages but counts all twelve, and counts the deletion
    // separately, so A1 is still printed. The timeouts 2500, 500 and 20000 come out as 2500, 1000
    // and 10000 ms, held between 1000 and 10000.
    EXPECT_EQ(run("abcDEF12_-9"), (std::vector<std::string>{
                                      "source  : abcDEF12_-9",
                                      "video   : abcDEF12_-9",
                                      "connect : ok",
                                      "poll 1  : 12 messages, 1 deleted, next in 2500 ms",
                                      "   @user1 : line 1",
                                      "   @user2 : line 2",
                                      "   @user3 : line 3",
                                      "   @user4 : line 4",
                                      "   @user5 : line 5",
                                      "poll 2  : 0 messages, 0 deleted, next in 1000 ms",
                                      "poll 3  : 2 messages, 0 deleted, next in 10000 ms",
                                      "   @user1 : line 1",
                                      "   @user2 : line 2",
                                  }));
    // A wait between polls, none after the last.
    EXPECT_EQ(clock.sleeps(), (std::vector<std::chrono::milliseconds>{2500ms, 1000ms}));
}

TEST_F(YoutubeCommandTest, AFailedPollEndsTheCheck) {
    server.reply_sequence(std::string(test::kPollTarget),
                          {test::json_reply(test::live_chat_answer(messages(1, "A"), "T1", "3000")),
                           test::json_reply(R"({"continuationContents":{"liveChatContinuation":{"continuations":[]}}})")});
    // The source line echoes the input with its spaces, while the video line shows the trimmed id.
    EXPECT_EQ(run(" abcDEF12_-9 "), (std::vector<std::string>{
                                        "source  :  abcDEF12_-9 ",
                                        "video   : abcDEF12_-9",
                                        "connect : ok",
                                        "poll 1  : 1 messages, 0 deleted, next in 3000 ms",
                                        "   @user1 : line 1",
                                        "poll 2  : FAILED - no further continuation \u2014 the stream's chat has ended",
                                    }));
    // These are the chat page plus the two polls.
    EXPECT_EQ(server.requests().size(), 3u);  // no third poll
}

TEST_F(YoutubeCommandTest, AFailedConnectEndsTheCheck) {
    server.reply("/@Nobody/live", test::html_reply("<html>offline</html>"));
    // A source that is not a video id is looked up at /@<name>/live, and the offline page served
    // there reads as not live.
    EXPECT_EQ(run("Nobody"), (std::vector<std::string>{
                                 "source  : Nobody",
                                 "connect : FAILED - Nobody does not seem to be live right now",
                             }));
    EXPECT_EQ(run("   "), (std::vector<std::string>{"source  :    ", "connect : FAILED - no channel or video given"}));
    // Both runs record on the same clock, so empty means neither failed connect waited.
    EXPECT_TRUE(clock.sleeps().empty());
}

TEST_F(YoutubeCommandTest, ControlCharactersFromOutsideAreShownAsReplacements) {
    server.reply_sequence(std::string(test::kPollTarget),
                          {test::json_reply(test::live_chat_answer(
                              {test::text_message_action("M1", "@a\\u001b[2J", "red \\u001b]0;title\\u0007 \\u009b ok é")},
                              "T1", "1000"))});
    std::vector<std::string> lines = run("abcDEF12_-9");
    ASSERT_GE(lines.size(), 5u);
    // Index 4 is the first message line. The JSON escapes become real control characters once
    // parsed, and each one, the C1 character U+009B too, is shown as U+FFFD, while é is kept.
    EXPECT_EQ(lines[4], "   @a\uFFFD[2J : red \uFFFD]0;title\uFFFD \uFFFD ok é");

    // The literal is split after \x7f because a hex escape would otherwise also take the following
    // d. Tab, newline, DEL and the invalid byte 0xFF each become one U+FFFD.
    EXPECT_EQ(terminal_text("a\tb\nc\x7f" "d\xff"), "a\uFFFDb\uFFFDc\uFFFDd\uFFFD");
    EXPECT_EQ(terminal_text("plain — 文字"), "plain — 文字");
}

}  // namespace
}  // namespace tarvo
