// One poll of the live-chat endpoint: everything that happened in the chat
// since the LiveChat's token, and the token of the next poll.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "youtube/chat_actions.h"
#include "youtube/live_chat.h"

namespace tarvo {

inline constexpr std::size_t kMaxMessagesPerPoll = 40;
inline constexpr std::uint64_t kMinPollDelayMs = 1000;
inline constexpr std::uint64_t kMaxPollDelayMs = 10000;
// The longest body an answer may have, unpacked; an honest one is under 1 MB.
inline constexpr std::size_t kPollMaxBodyBytes = std::size_t{4} << 20;

// The request body: {"context":{"client":{"clientName":"WEB","clientVersion":…}},"continuation":…}.
std::string live_chat_request_body(const LiveChat& chat);

// The wait the endpoint asked for, kept within 1000..10000 ms.
std::uint64_t poll_delay_ms(std::uint64_t timeout_ms);

// What one answer of the endpoint says.
struct ChatAnswer {
    ChatBatch batch;
    std::string next_token;
};

// Reads the body of an answer: the actions (at most 40 messages kept), the
// next token and the delay.
Result<ChatAnswer> read_live_chat_answer(std::string_view body);

// On success the chat holds the next token; on failure it is unchanged.
Result<ChatBatch> fetch_live_chat(LiveChat& chat);

}  // namespace tarvo
