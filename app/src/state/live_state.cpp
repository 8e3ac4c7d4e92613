/*
 * Small writers of the shared live record: the battle tag, the bounded chat lists and the effect
 * preview. There is also a roster-change check that works on the caller's own list rather than on
 * LiveState.
 */
#include "state/live_state.h"

#include <iterator>

#include "common/text.h"

namespace tarvo {

namespace {

template <class T>
void append_keeping_newest(std::vector<T>& list, std::vector<T> batch) {
    list.insert(list.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    // Erases from the front, so the oldest go first. Example: 95 held plus 10 arriving make 105,
    // so the first 5 are erased and the newest 100 stay in order.
    if (list.size() > kMaxChatEntries) list.erase(list.begin(), list.end() - kMaxChatEntries);
}

}  // namespace

void store_battle_tag(LiveState& state, std::string_view field_text) {
    state.battle_tag = std::string(trim_white_space(field_text));
}

void append_youtube_chat(LiveState& state, std::vector<ChatMessage> messages, std::vector<std::string> deleted_ids) {
    append_keeping_newest(state.chat_messages, std::move(messages));
    append_keeping_newest(state.chat_deleted, std::move(deleted_ids));
}

void request_fx_preview(LiveState& state, bool won, std::chrono::steady_clock::time_point now) {
    std::uint64_t token = state.fx_test ? state.fx_test->token + 1 : 1;
    state.fx_test = FxPreview{token, won, now};
}

bool roster_names_changed(std::vector<std::string>& previous, std::vector<std::string> names) {
    // When the names are equal, the new vector is simply dropped and previous keeps its contents.
    if (names == previous) return false;
    previous = std::move(names);
    return true;
}

}  // namespace tarvo
