/*
 * Table-driven checks of how one chat action JSON becomes a ChatBatch: message text from runs or
 * simpleText, the name colour chosen from badge labels, and deletions by message or by author.
 * Each case parses its action into a fresh batch through parse. The message cases also check the
 * parallel authors list and that nothing was deleted.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/youtube_pages.h"
#include "youtube/chat_actions.h"

namespace tarvo {
namespace {

using nlohmann::json;

// Each call starts from an empty batch, so a case sees only what its own action added.
ChatBatch parse(const std::string& action) {
    ChatBatch batch;
    parse_chat_actions(json::parse(action), batch);
    return batch;
}

// Builds an added text message with id M1 and author @fan. `message` and `extra` are pasted raw
// after "message":, so `extra` must begin with a comma to add a key. The four closing braces match
// the four objects opened before it.
std::string message_with(const std::string& message, const std::string& extra = "") {
    return R"({"addChatItemAction":{"item":{"liveChatTextMessageRenderer":{"id":"M1","authorName":{"simpleText":"@fan"},"message":)" +
           message + extra + "}}}}";
}

// A run whose text is a string gives that string, even when it is empty, and its emoji is then
// ignored. Otherwise an emoji gives its first shortcut, and anything else gives nothing. So the
// first case joins "gg ", ":fire:" and " wp" into "gg :fire: wp".
TEST(ChatRuns, TextAndFirstEmojiShortcutInOrder) {
    struct Case {
        const char* name;
        const char* runs;
        const char* text;
    } cases[] = {
        {"text, emoji, text",
         R"([{"text":"gg "},{"emoji":{"emojiId":"🔥","shortcuts":[":fire:",":flame:"]}},{"text":" wp"}])",
         "gg :fire: wp"},
        {"text beats emoji", R"([{"text":"a","emoji":{"shortcuts":[":x:"]}}])", "a"},
        {"empty text, emoji not looked at", R"([{"text":"","emoji":{"shortcuts":[":x:"]}},{"text":"b"}])", "b"},
        {"neither", R"([{"navigationEndpoint":{}},{"text":"c"}])", "c"},
        {"text not a string", R"([{"text":5,"emoji":{"shortcuts":[":y:"]}}])", ":y:"},
        {"emoji without shortcuts", R"([{"emoji":{"shortcuts":[]}},{"emoji":{"emojiId":"x"}}])", ""},
        {"no runs", "[]", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(flatten_chat_runs(json::parse(c.runs)), c.text) << c.name;
}

// Expected messages are {id, author, colour, text}. Text is kept untrimmed, as "  hi there "
// shows, yet a message made only of spaces, U+3000 and newlines is dropped, as is one whose id is
// not a string. runs wins over simpleText only when it is an array. A missing author gives an
// empty name and an empty authors entry.
TEST(ChatActions, TextMessages) {
    struct Case {
        const char* name;
        std::string action;
        std::vector<ChatMessage> messages;
        std::vector<std::string> authors;
    } cases[] = {
        {"runs", test::text_message_action("M1", "@fan", "hello", "UCfan"), {{"M1", "@fan", "", "hello"}}, {"UCfan"}},
        {"simple text", message_with(R"({"simpleText":"  hi there "})"), {{"M1", "@fan", "", "  hi there "}}, {""}},
        {"runs win over simple text", message_with(R"({"runs":[{"text":"r"}],"simpleText":"s"})"),
         {{"M1", "@fan", "", "r"}}, {""}},
        {"runs not an array, simple text used", message_with(R"({"runs":{},"simpleText":"s"})"),
         {{"M1", "@fan", "", "s"}}, {""}},
        {"blank text skipped", message_with(R"({"runs":[{"text":" \u3000\n"}]})"), {}, {}},
        {"emoji without shortcuts skipped", message_with(R"({"runs":[{"emoji":{"emojiId":"x"}}]})"), {}, {}},
        {"no message key skipped",
         R"({"addChatItemAction":{"item":{"liveChatTextMessageRenderer":{"id":"M1","authorName":{"simpleText":"a"}}}}})",
         {}, {}},
        {"id not a string skipped",
         R"({"addChatItemAction":{"item":{"liveChatTextMessageRenderer":{"id":7,"message":{"simpleText":"x"}}}}})", {},
         {}},
        {"no author name",
         R"({"addChatItemAction":{"item":{"liveChatTextMessageRenderer":{"id":"M2","message":{"simpleText":"x"}}}}})",
         {{"M2", "", "", "x"}}, {""}},
        {"other item kind",
         R"({"addChatItemAction":{"item":{"liveChatPaidMessageRenderer":{"id":"P","message":{"simpleText":"$"}}}}})",
         {}, {}},
    };
    for (const Case& c : cases) {
        ChatBatch batch = parse(c.action);
        EXPECT_EQ(batch.messages, c.messages) << c.name;
        EXPECT_EQ(batch.authors, c.authors) << c.name;
        EXPECT_TRUE(batch.deleted.empty()) << c.name;
    }
}

// The owner colour outranks moderator, which outranks member, whatever order the badges come in.
// The New member and MEMBER rows show the member colour is not tied to one exact spelling.
TEST(ChatActions, BadgeLabelsGiveTheNameColour) {
    struct Case {
        std::vector<std::string> labels;
        const char* color;
    } cases[] = {
        {{"Owner"}, "#ffd400"},
        {{"Moderator", "Member (1 year)"}, "#5e84f1"},
        {{"Member (2 months)", "Owner"}, "#ffd400"},  // owner first, whatever the badge order
        {{"New member"}, "#2ba640"},
        {{"MEMBER"}, "#2ba640"},
        {{"Verified"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        ChatBatch batch = parse(test::text_message_action("M", "u", "t", "UC", c.labels));
        ASSERT_EQ(batch.messages.size(), 1u);
        EXPECT_EQ(batch.messages[0].color, c.color) << (c.labels.empty() ? "" : c.labels[0]);
    }
    // A badge without an accessibility label is skipped.
    EXPECT_EQ(collect_badge_labels(json::parse(
                  R"([{"liveChatAuthorBadgeRenderer":{"tooltip":"Owner"}},{"liveChatAuthorBadgeRenderer":{"accessibility":{"accessibilityData":{"label":"Moderator"}}}}])")),
              std::vector<std::string>{"Moderator"});
}

// A single deletion lists the message id as is, and an author removal lists "author:" plus the
// channel id. With both in one action the message id comes first. An action that adds an item
// deletes nothing, even beside a deletion key.
TEST(ChatActions, Deletions) {
    struct Case {
        const char* name;
        std::string action;
        std::vector<std::string> deleted;
    } cases[] = {
        {"single", test::deletion_action("M9"), {"M9"}},
        {"by author", test::author_removal_action("UCbad"), {"author:UCbad"}},
        {"both, the message first",
         R"({"markChatItemsByAuthorAsDeletedAction":{"externalChannelId":"UCbad"},"markChatItemAsDeletedAction":{"targetItemId":"M9"}})",
         {"M9", "author:UCbad"}},
        {"id not a string", R"({"markChatItemAsDeletedAction":{"targetItemId":9}})", {}},
        {"an added item never deletes",
         R"({"addChatItemAction":{"item":null},"markChatItemAsDeletedAction":{"targetItemId":"M9"}})", {}},
        {"unknown action", R"({"replaceChatItemAction":{"targetItemId":"M9"}})", {}},
        {"not an object", R"("markChatItemAsDeletedAction")", {}},
    };
    for (const Case& c : cases) {
        ChatBatch batch = parse(c.action);
        EXPECT_EQ(batch.deleted, c.deleted) << c.name;
        EXPECT_TRUE(batch.messages.empty()) << c.name;
    }
}

}  // namespace
}  // namespace tarvo
