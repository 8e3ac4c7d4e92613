/*
 * Tests the YouTube chat task by running its passes against a fake HTTP server and a manual wait
 * clock. At each sleep the task asks for, run() records a Moment and then lets the test change the
 * settings. The task ends when the clock throws StopWaiting after the given number of waits. The
 * server serves the channel's live page, the chat page and a sequence of poll answers, and tests
 * replace these before calling run. The last two tests call append_chat_batch directly on a
 * LiveState and its parallel list of author ids.
 */
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/youtube_chat_task.h"
#include "overlay_http/chat_member.h"
#include "support/fake_http_server.h"
#include "support/manual_wait_clock.h"
#include "support/youtube_pages.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;

// What the window and the overlay would see during one wait of the task.
struct Moment {
    // The delay the task asked the clock for before its next pass.
    std::chrono::milliseconds wait;
    std::string status;
    std::vector<std::string> message_ids;
    std::vector<std::string> deleted;
    // Requests the server had received by the time of this wait, channel and chat pages included.
    std::size_t requests = 0;
};

std::vector<std::string> ids_of(const std::vector<ChatMessage>& messages) {
    std::vector<std::string> ids;
    for (const ChatMessage& message : messages) ids.push_back(message.id);
    return ids;
}

class YoutubeChatTaskTest : public ::testing::Test {
protected:
    // http_global_init runs before anything is sent. Every test then starts from a live channel
    // whose page names liveVideo01 and whose chat page is served. Tests that need another outcome
    // override these replies.
    void SetUp() override {
        http_global_init();
        server.reply("/@Streamer1/live", test::html_reply(test::channel_live_page(server.base_url(), "liveVideo01")));
        server.reply(test::chat_page_target("liveVideo01"), test::html_reply(test::live_chat_page()));
    }

    // Both fields are written under the settings lock, and the task reads them at its next pass.
    void set_source(bool on, std::string source) {
        auto locked = settings->lock();
        locked->chat_youtube_on = on;
        locked->chat_youtube = std::move(source);
    }

    // Each body becomes a JSON reply on the poll target, and the replies are served in the order
    // given.
    void answer_polls(std::vector<std::string> answers) {
        std::vector<FakeHttpReply> replies;
        for (std::string& body : answers) replies.push_back(test::json_reply(std::move(body)));
        server.reply_sequence(std::string(test::kPollTarget), std::move(replies));
    }

    // Runs passes of the task until it has waited `waits` times. After each
    // wait, `between` gets the number of waits so far and may change the world.
    std::vector<Moment> run(std::size_t waits, std::function<void(std::size_t)> between = {}) {
        // The clock allows `waits` sleeps and then throws StopWaiting, which is the only way out
        // of the loop below.
        test::ManualWaitClock clock(waits);
        YoutubeChatTask task(settings, live, client, clock, server.base_url());
        std::vector<Moment> moments;
        clock.on_sleep([&](std::chrono::milliseconds wait) {
            {
                // The task holds no lock while it waits.
                auto state = live->lock();
                // The snapshot is taken under the live lock, which shows the task holds no lock
                // while it sleeps.
                moments.push_back({wait, state->youtube_status, ids_of(state->chat_messages), state->chat_deleted,
                                   server.requests().size()});
            }
            // between runs after the live lock is released, so it may take the settings or live
            // lock itself.
            if (between) between(moments.size());
        });
        try {
            // Each pass ends in one wait. With 3 waits, the fourth pass still sends its requests
            // before its wait throws.
            for (;;) task.run_pass();
        } catch (const test::StopWaiting&) {
        }
        return moments;
    }

    std::vector<std::string> targets() const { return test::request_targets(server); }

    FakeHttpServer server;
    // youtube_client_options gives every request the kYoutubeUserAgent checked below. One test
    // replaces this client with a shorter timeout before run.
    std::shared_ptr<HttpClient> client = std::make_shared<HttpClient>(youtube_client_options());
    Shared<AppSettings> settings = make_shared_guarded<AppSettings>();
    SharedLiveState live = make_shared_guarded<LiveState>();
};

// Covers two cases: switched off with a name, and switched on with a source made only of
// whitespace. Old state is planted each round to show the task clears it. Every wait is 2 s and no
// request is ever sent.
TEST_F(YoutubeChatTaskTest, OffOrBlankWaitsTwoSecondsEmptiesTheListsAndSendsNothing) {
    for (auto [on, source] : {std::pair{false, "Streamer1"}, std::pair{true, " \t\u3000"}}) {
        {
            auto state = live->lock();
            state->chat_messages = {{"old", "u", "", "t"}};
            state->chat_deleted = {"x"};
            state->youtube_status = "YouTube: old";
        }
        set_source(on, source);
        std::vector<Moment> moments = run(3);
        ASSERT_EQ(moments.size(), 3u);
        for (const Moment& moment : moments) {
            EXPECT_EQ(moment.wait, 2s);
            EXPECT_EQ(moment.status, "");
            EXPECT_TRUE(moment.message_ids.empty());
            EXPECT_TRUE(moment.deleted.empty());
        }
    }
    EXPECT_TRUE(server.requests().empty());
}

// The first pass resolves the channel page, loads the chat page and polls at once. Each later wait
// follows the previous answer's timeout: 4000 is used as given, -5 gives 3000 ms and 99999999999
// is capped at 10000 ms.
TEST_F(YoutubeChatTaskTest, AResolveThenAPollAtOnceThenTheDelay) {
    set_source(true, "Streamer1");
    answer_polls({test::live_chat_answer({test::text_message_action("M1", "@a", "hi"), test::deletion_action("M0")},
                                         "TOKEN1", "4000"),
                  test::live_chat_answer({test::text_message_action("M2", "@b", "yo")}, "TOKEN2", "-5"),
                  test::live_chat_answer({}, "TOKEN3", "99999999999")});
    std::vector<Moment> moments = run(3);
    ASSERT_EQ(moments.size(), 3u);
    EXPECT_EQ(moments[0].wait, 4000ms);
    EXPECT_EQ(moments[0].status, "YouTube: liveVideo01");
    EXPECT_EQ(moments[0].message_ids, (std::vector<std::string>{"M1"}));
    EXPECT_EQ(moments[0].deleted, (std::vector<std::string>{"M0"}));
    EXPECT_EQ(moments[1].wait, 3000ms);  // an unusable timeout
    EXPECT_EQ(moments[1].message_ids, (std::vector<std::string>{"M1", "M2"}));
    EXPECT_EQ(moments[2].wait, 10000ms);  // a huge one is brought down
    EXPECT_EQ(moments[2].status, "YouTube: liveVideo01");

    // The fourth pass polls before its wait ends the run.
    std::string poll(test::kPollTarget);
    // There are six requests: the two pages, then one poll for each of the four passes.
    EXPECT_EQ(targets(), (std::vector<std::string>{"/@Streamer1/live", "/live_chat?v=liveVideo01", poll, poll, poll,
                                                   poll}));
    std::vector<RecordedRequest> requests = server.requests();
    // requests[3] is the second poll and carries TOKEN1 from the first answer, so each poll sends
    // the token of the answer before it.
    EXPECT_NE(requests[3].body.find("\"TOKEN1\""), std::string::npos);
    EXPECT_NE(requests[4].body.find("\"TOKEN2\""), std::string::npos);
    for (const RecordedRequest& request : requests) {
        EXPECT_EQ(request.header("User-Agent"), std::string(kYoutubeUserAgent));
    }
}

// The first channel page shows no live video, so pass 1 ends after that one request and shows the
// error for 15 s. Pass 2 resolves afresh, polls, and waits 5000 ms.
TEST_F(YoutubeChatTaskTest, AFailedResolutionShowsItsErrorForFifteenSecondsThenTriesAgain) {
    set_source(true, "Streamer1");
    server.reply_sequence("/@Streamer1/live",
                          {test::html_reply("<html>offline</html>"),
                           test::html_reply(test::channel_live_page(server.base_url(), "liveVideo01"))});
    answer_polls({test::live_chat_answer({test::text_message_action("M1", "@a", "hi")})});
    std::vector<Moment> moments = run(2);
    ASSERT_EQ(moments.size(), 2u);
    EXPECT_EQ(moments[0].wait, 15s);
    EXPECT_EQ(moments[0].status, "YouTube: Streamer1 does not seem to be live right now");
    EXPECT_EQ(moments[0].requests, 1u);
    EXPECT_EQ(moments[1].wait, 5000ms);
    EXPECT_EQ(moments[1].status, "YouTube: liveVideo01");
    EXPECT_EQ(moments[1].message_ids, (std::vector<std::string>{"M1"}));
}

// Pass 1 resolves and gets M1 (3 requests). Pass 2's poll gets an HTML 503, so it keeps M1 and
// waits 10 s (request 4). Pass 3 empties the lists and resolves again, so targets()[4] is the
// channel page and the count reaches 3 + 1 + 3 = 7.
TEST_F(YoutubeChatTaskTest, AFailedPollKeepsTheListsForTenSecondsThenStartsOver) {
    set_source(true, "Streamer1");
    server.reply_sequence(std::string(test::kPollTarget),
                          {test::json_reply(test::live_chat_answer({test::text_message_action("M1", "@a", "hi")})),
                           test::html_reply("<html>Service unavailable</html>", 503),
                           test::json_reply(test::live_chat_answer({test::text_message_action("M2", "@a", "back")}))});
    std::vector<Moment> moments = run(3);
    ASSERT_EQ(moments.size(), 3u);
    EXPECT_EQ(moments[1].wait, 10s);
    EXPECT_TRUE(moments[1].status.starts_with("YouTube: get_live_chat returned no JSON: ")) << moments[1].status;
    EXPECT_EQ(moments[1].message_ids, (std::vector<std::string>{"M1"}));
    // The next pass empties the lists and resolves afresh.
    EXPECT_EQ(moments[2].status, "YouTube: liveVideo01");
    EXPECT_EQ(moments[2].message_ids, (std::vector<std::string>{"M2"}));
    EXPECT_EQ(moments[2].requests, 7u);
    EXPECT_EQ(targets()[4], "/@Streamer1/live");
}

// With a 200 ms client time-out, the silent first poll fails with a status and a 10 s wait. The
// task is not stuck, and its next pass gets M1.
TEST_F(YoutubeChatTaskTest, AHungServerGivesAStatusAndTheTaskGoesOn) {
    HttpClientOptions options = youtube_client_options();
    options.timeout = 200ms;
    client = std::make_shared<HttpClient>(options);
    set_source(true, "Streamer1");
    FakeHttpReply silent;
    silent.never_answer = true;
    server.reply_sequence(std::string(test::kPollTarget),
                          {silent, test::json_reply(test::live_chat_answer({test::text_message_action("M1", "u", "t")}))});
    // The hung request holds one server thread until the server ends, so the
    // second poll must come on a fresh connection: it does, after the time-out.
    std::vector<Moment> moments = run(2);
    ASSERT_EQ(moments.size(), 2u);
    EXPECT_EQ(moments[0].wait, 10s);
    EXPECT_EQ(moments[0].status, "YouTube: get_live_chat failed: the request timed out");
    EXPECT_EQ(moments[1].status, "YouTube: liveVideo01");
    EXPECT_EQ(moments[1].message_ids, (std::vector<std::string>{"M1"}));
}

// The source changes between waits. Spaces and tabs around the same name count as no change, so
// the same chat is polled again. A change of letter case counts as a new source, so the task
// resolves /@streamer1/live, reaches otherVideo1 and starts the lists over. Switching off gives
// the 2 s wait and empty state.
TEST_F(YoutubeChatTaskTest, TheTrimmedSourceDecidesWhetherItChanged) {
    server.reply("/@streamer1/live", test::html_reply(test::channel_live_page(server.base_url(), "otherVideo1")));
    server.reply(test::chat_page_target("otherVideo1"), test::html_reply(test::live_chat_page()));
    answer_polls({test::live_chat_answer({test::text_message_action("M1", "@a", "hi")})});
    set_source(true, "Streamer1");
    std::vector<Moment> moments = run(4, [&](std::size_t waits) {
        if (waits == 1) set_source(true, " Streamer1\t");
        if (waits == 2) set_source(true, "streamer1");
        if (waits == 3) set_source(false, "streamer1");
    });
    ASSERT_EQ(moments.size(), 4u);
    EXPECT_EQ(moments[1].status, "YouTube: liveVideo01");
    EXPECT_EQ(moments[1].message_ids, (std::vector<std::string>{"M1", "M1"}));  // the same chat, polled again
    EXPECT_EQ(moments[2].status, "YouTube: otherVideo1");
    EXPECT_EQ(moments[2].message_ids, (std::vector<std::string>{"M1"}));  // started over
    EXPECT_EQ(moments[3].wait, 2s);  // switched off
    EXPECT_EQ(moments[3].status, "");
    EXPECT_TRUE(moments[3].message_ids.empty());

    std::string poll(test::kPollTarget);
    EXPECT_EQ(targets(), (std::vector<std::string>{"/@Streamer1/live", "/live_chat?v=liveVideo01", poll, poll,
                                                   "/@streamer1/live", "/live_chat?v=otherVideo1", poll}));
}

// The second poll removes the author UCbad. The deleted list gets "author:UCbad" followed by the
// ids of that author's held messages, M1 and M3, and only M2 stays.
TEST_F(YoutubeChatTaskTest, ARemovalByAuthorAlsoDeletesTheAuthorsMessagesHeld) {
    set_source(true, "Streamer1");
    answer_polls({test::live_chat_answer({test::text_message_action("M1", "@bad", "spam", "UCbad"),
                                          test::text_message_action("M2", "@good", "hi", "UCgood"),
                                          test::text_message_action("M3", "@bad", "spam", "UCbad")}),
                  test::live_chat_answer({test::author_removal_action("UCbad")})});
    std::vector<Moment> moments = run(2);
    ASSERT_EQ(moments.size(), 2u);
    EXPECT_EQ(moments[1].message_ids, (std::vector<std::string>{"M2"}));
    EXPECT_EQ(moments[1].deleted, (std::vector<std::string>{"author:UCbad", "M1", "M3"}));
}

// The answers are M1 and M2, then a deletion of M1, then three answers of 50 deletions each. Five
// polls make 151 deletions, and the deleted list keeps the newest 100, D50 to D149. After each
// wait the overlay state is rebuilt as a fresh page would get it, and M1 must stay absent even
// after its id has left the list.
TEST_F(YoutubeChatTaskTest, ADeletedMessageNeverComesBackOnceLaterDeletionsPushItsIdOut) {
    set_source(true, "Streamer1");
    std::vector<std::string> answers = {
        test::live_chat_answer({test::text_message_action("M1", "@a", "rude"), test::text_message_action("M2", "@b", "hi")}),
        test::live_chat_answer({test::deletion_action("M1")}),
    };
    for (int poll = 0; poll < 3; ++poll) {
        std::vector<std::string> deletions;
        for (int i = 0; i < 50; ++i) deletions.push_back(test::deletion_action("D" + std::to_string(poll * 50 + i)));
        answers.push_back(test::live_chat_answer(deletions));
    }
    answer_polls(answers);

    std::vector<std::vector<std::string>> page_messages;  // as a freshly loaded page gets them
    std::vector<std::string> last_deleted;
    run(5, [&](std::size_t) {
        auto state = live->lock();
        // Both locks are held together here, live first, while the overlay state is built from the
        // live state and the settings.
        ChatState chat = chat_state(chat_inputs(*state, *settings->lock()));
        std::vector<std::string> ids;
        for (const OverlayChatMessage& message : chat.messages) ids.push_back(message.id);
        page_messages.push_back(ids);
        last_deleted = chat.deleted;
    });
    ASSERT_EQ(page_messages.size(), 5u);
    EXPECT_EQ(page_messages[0], (std::vector<std::string>{"M1", "M2"}));
    for (std::size_t i = 1; i < page_messages.size(); ++i) {
        EXPECT_EQ(page_messages[i], (std::vector<std::string>{"M2"})) << "after poll " << i + 1;
    }
    // 151 deletions: the first one is no longer listed.
    ASSERT_EQ(last_deleted.size(), 100u);
    EXPECT_EQ(last_deleted.front(), "D50");
}

std::vector<std::string> message_ids(const LiveState& live) { return ids_of(live.chat_messages); }

// 100 messages fill the list, and 40 more push out M0 to M39. That leaves M40 to M99 at indexes 0
// to 59 and N0 to N39 at 60 to 99. authors drops the same 40 entries, so index i still names
// message i's author: M40 is even and gives UCeven, M99 is odd and gives UCodd.
TEST(AppendChatBatch, KeepsTheNewestHundredWithTheirAuthorsInStep) {
    LiveState live;
    std::vector<std::string> authors;
    ChatBatch full;
    for (int i = 0; i < 100; ++i) {
        full.messages.push_back({"M" + std::to_string(i), "u", "", "t"});
        full.authors.push_back(i % 2 == 0 ? "UCeven" : "UCodd");
    }
    append_chat_batch(live, authors, full);
    ASSERT_EQ(live.chat_messages.size(), 100u);

    ChatBatch more;
    for (int i = 0; i < 40; ++i) {
        more.messages.push_back({"N" + std::to_string(i), "u", "", "t"});
        more.authors.push_back("UCnew");
    }
    append_chat_batch(live, authors, more);

    ASSERT_EQ(live.chat_messages.size(), 100u);
    EXPECT_EQ(live.chat_messages.front().id, "M40");
    EXPECT_EQ(live.chat_messages[59].id, "M99");
    EXPECT_EQ(live.chat_messages[60].id, "N0");
    EXPECT_EQ(live.chat_messages.back().id, "N39");
    ASSERT_EQ(authors.size(), 100u);
    EXPECT_EQ(authors.front(), "UCeven");  // M40
    EXPECT_EQ(authors[59], "UCodd");       // M99
    EXPECT_EQ(authors.back(), "UCnew");
}

TEST(AppendChatBatch, DeletionsTakeTheirMessagesOutOfTheList) {
    LiveState live;
    std::vector<std::string> authors;
    ChatBatch first;
    for (int i = 0; i < 10; ++i) {
        first.messages.push_back({"M" + std::to_string(i), "u", "", "t"});
        first.authors.push_back(i % 2 == 0 ? "UCeven" : "UCodd");
    }
    append_chat_batch(live, authors, first);

    // A single deletion, a removal by author, and removals that match nothing.
    ChatBatch removals;
    removals.messages = {{"N0", "u", "", "t"}, {"N1", "u", "", "t"}};
    removals.authors = {"UCodd", "UCnew"};
    // "author:" with no id and "author:UCnobody" match no message. N1 is named deleted in the
    // batch that brings it, so it never enters the list. N0, by UCodd, falls to that author's
    // removal in the same batch.
    removals.deleted = {"M0", "author:UCodd", "author:", "author:UCnobody", "N1"};
    append_chat_batch(live, authors, removals);
    EXPECT_EQ(message_ids(live), (std::vector<std::string>{"M2", "M4", "M6", "M8"}));
    // Only the even-numbered messages remain, and authors shrinks with them.
    EXPECT_EQ(authors, (std::vector<std::string>(4, "UCeven")));
    // The deletion entries as listed, each removal by author followed by the
    // ids of that author's messages held (the new N0 among them).
    EXPECT_EQ(live.chat_deleted, (std::vector<std::string>{"M0", "author:UCodd", "M1", "M3", "M5", "M7", "M9", "N0",
                                                           "author:", "author:UCnobody", "N1"}));

    // The same author writes again after the removal; a message already
    // named deleted (delivered once more) is not taken in.
    ChatBatch later;
    // An author removal does not block later messages, so O1 by UCodd is taken. M3 is already
    // named in chat_deleted and is refused.
    later.messages = {{"O1", "u", "", "t"}, {"M3", "u", "", "t"}};
    later.authors = {"UCodd", "UCodd"};
    append_chat_batch(live, authors, later);
    EXPECT_EQ(message_ids(live), (std::vector<std::string>{"M2", "M4", "M6", "M8", "O1"}));
    EXPECT_EQ(authors.back(), "UCodd");

    // The deleted list keeps its newest 100; messages no deletion names stay.
    ChatBatch flood;
    // Of 120 deletions the newest 100 stay, D20 to D119, so every earlier entry drops out. None of
    // them names a held message.
    for (int i = 0; i < 120; ++i) flood.deleted.push_back("D" + std::to_string(i));
    append_chat_batch(live, authors, flood);
    ASSERT_EQ(live.chat_deleted.size(), 100u);
    EXPECT_EQ(live.chat_deleted.front(), "D20");
    EXPECT_EQ(message_ids(live), (std::vector<std::string>{"M2", "M4", "M6", "M8", "O1"}));
}

}  // namespace
}  // namespace tarvo
