#include "state/live_state.h"

#include <iterator>

namespace tarvo {

namespace {

template <class T>
void append_keeping_newest(std::vector<T>& list, std::vector<T> batch) {
    list.insert(list.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    if (list.size() > kMaxChatEntries) list.erase(list.begin(), list.end() - kMaxChatEntries);
}

}  // namespace

void append_youtube_chat(LiveState& state, std::vector<ChatMessage> messages, std::vector<std::string> deleted_ids) {
    append_keeping_newest(state.chat_messages, std::move(messages));
    append_keeping_newest(state.chat_deleted, std::move(deleted_ids));
}

void request_fx_preview(LiveState& state, bool won, std::chrono::steady_clock::time_point now) {
    std::uint64_t token = state.fx_test ? state.fx_test->token + 1 : 1;
    state.fx_test = FxPreview{token, won, now};
}

}  // namespace tarvo
