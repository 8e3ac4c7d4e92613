// The one record through which the running parts of the program share what
// they currently know: the game, the user, the web services and the chat.
// Writers build a value outside the lock and swap whole fields in under it;
// nothing that blocks (network, database, game memory, files) runs under it.
// Where both shared records are held, LiveState is locked before AppSettings.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/guarded.h"
#include "mem/mod/observer_shm.h"
#include "state/chat_message.h"

namespace tarvo {

// A request to preview a result effect on the overlay.
struct FxPreview {
    std::uint64_t token = 0;  // one more with every press; 1 for the first
    bool won = false;
    std::chrono::steady_clock::time_point at{};
};

inline constexpr std::size_t kMaxChatEntries = 100;

struct LiveState {
    ShmSnapshot shm_snapshot;
    std::uint64_t overlay_time_ms = 0;
    bool observer_mode = false;
    std::string reader_status;
    std::string battle_tag;
    std::optional<std::string> observer_tag;
    std::optional<FxPreview> fx_test;
    std::vector<ChatMessage> chat_messages;  // at most 100, oldest first
    std::vector<std::string> chat_deleted;   // at most 100 message ids, oldest first
    std::string youtube_status;
};

using SharedLiveState = Shared<LiveState>;

// Moves the batch to the end of the chat lists and keeps the newest 100 of each.
// The caller holds the LiveState lock.
void append_youtube_chat(LiveState& state, std::vector<ChatMessage> messages, std::vector<std::string> deleted_ids);

// Sets fx_test to a new preview: the present token plus one (1 when none).
// The caller holds the LiveState lock.
void request_fx_preview(LiveState& state, bool won, std::chrono::steady_clock::time_point now);

}  // namespace tarvo
