// The YouTube chat task: follows the user's YouTube settings, resolves the
// source to a live chat, polls it at the pace the endpoint asks for and relays
// messages and deletions into LiveState, with a status line for the window.
// It is the only writer of the chat fields of LiveState. It holds one of the
// two shared locks at a time, each only for a copy or a write, and none across
// a request or a wait. A poisoned lock ends it (PoisonedLock).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/guarded.h"
#include "http/http_client.h"
#include "platform/wait_clock.h"
#include "settings/app_settings.h"
#include "state/live_state.h"
#include "youtube/chat_actions.h"
#include "youtube/live_chat.h"

namespace tarvo {

inline constexpr std::chrono::milliseconds kChatIdleWait{2000};
inline constexpr std::chrono::milliseconds kChatResolveRetryWait{15000};
inline constexpr std::chrono::milliseconds kChatPollRetryWait{10000};

// Appends one poll's batch to LiveState (the caller holds its lock). Each
// removal by author is followed by the ids of that author's messages still
// held, so that consumers matching ids hide them; every message a deletion
// names (and a new one whose id is named already) leaves chat_messages.
// `held_authors` is the author channel id of each entry of chat_messages,
// kept in step with it here.
void append_chat_batch(LiveState& live, std::vector<std::string>& held_authors, ChatBatch batch);

class YoutubeChatTask {
public:
    // `origin` is for tests; the program talks to YOUTUBE_BASE.
    YoutubeChatTask(Shared<AppSettings> settings, SharedLiveState live, std::shared_ptr<HttpClient> client,
                    WaitClock& clock, std::string origin = std::string(YOUTUBE_BASE));

    // One pass of the loop, its wait included.
    void run_pass();

private:
    // Empties the chat lists and the status, and forgets the chat.
    void reset();
    void set_status(std::string_view text);

    Shared<AppSettings> settings_;
    SharedLiveState live_;
    std::shared_ptr<HttpClient> client_;
    WaitClock& clock_;
    std::string origin_;

    std::optional<LiveChat> chat_;
    // The trimmed source the chat was opened for; empty without a chat.
    std::string source_;
    std::vector<std::string> held_authors_;
};

// The task on the real clock with its own client. Our client cannot fail to
// be built, so it never returns.
void youtube_chat_task(Shared<AppSettings> settings, SharedLiveState live);

}  // namespace tarvo
