#include <gtest/gtest.h>

#include "state/live_state.h"

namespace tarvo {
namespace {

TEST(LiveState, ChatKeepsTheNewestHundredOfEachList) {
    LiveState state;
    std::vector<ChatMessage> old_messages;
    std::vector<std::string> old_ids;
    for (int i = 0; i < 90; ++i) {
        old_messages.push_back({"m" + std::to_string(i), "u", "", "t"});
        old_ids.push_back("d" + std::to_string(i));
    }
    append_youtube_chat(state, old_messages, old_ids);
    std::vector<ChatMessage> batch;
    std::vector<std::string> batch_ids;
    for (int i = 90; i < 120; ++i) {
        batch.push_back({"m" + std::to_string(i), "u", "", "t"});
        batch_ids.push_back("d" + std::to_string(i));
    }
    append_youtube_chat(state, batch, batch_ids);

    ASSERT_EQ(state.chat_messages.size(), 100u);
    ASSERT_EQ(state.chat_deleted.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(state.chat_messages[i].id, "m" + std::to_string(i + 20));
        EXPECT_EQ(state.chat_deleted[i], "d" + std::to_string(i + 20));
    }
}

TEST(LiveState, PreviewTokensCountPresses) {
    LiveState state;
    auto now = std::chrono::steady_clock::now();
    request_fx_preview(state, true, now);
    request_fx_preview(state, true, now);
    request_fx_preview(state, false, now);
    ASSERT_TRUE(state.fx_test);
    EXPECT_EQ(state.fx_test->token, 3u);
    EXPECT_FALSE(state.fx_test->won);
}

}  // namespace
}  // namespace tarvo
