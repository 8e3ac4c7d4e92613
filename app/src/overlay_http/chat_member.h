// The `chat` member of the overlay data document and what it is made from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "overlay_http/document/overlay_data.h"
#include "settings/app_settings.h"
#include "state/live_state.h"

namespace tarvo {

// The chat options of the settings, as stored.
struct ChatOptions {
    bool twitch_on = false;
    bool youtube_on = false;
    bool twitch_colors = false;
    std::string channel;
    std::string icons;
    std::uint32_t message_ms = 0;
    std::uint32_t max_messages = 0;
    std::uint32_t anim_ms = 0;
    ChatAnimation enter = ChatAnimation::None;
    ChatAnimation exit = ChatAnimation::None;

    bool operator==(const ChatOptions&) const = default;
};

// Everything the member is made from: the options and the relayed lines.
struct ChatInputs {
    ChatOptions options;
    std::vector<ChatMessage> messages;
    std::vector<std::string> deleted;

    bool operator==(const ChatInputs&) const = default;
};

ChatOptions chat_options(const AppSettings& settings);

// Copies out of the locked records.
ChatInputs chat_inputs(const LiveState& live, const AppSettings& settings);

// Whether `inputs` equals what chat_inputs would copy now, without copying.
bool chat_inputs_current(const ChatInputs& inputs, const LiveState& live, const AppSettings& settings);

ChatState chat_state(const ChatInputs& inputs);

}  // namespace tarvo
