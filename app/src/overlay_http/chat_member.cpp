/*
 * Builds the overlay's chat member from the chat settings and the relayed chat lines in the live
 * state. chat_inputs copies both out. chat_inputs_current checks an earlier copy against the
 * current records, so an unchanged copy need not be taken again. chat_state turns the inputs into
 * the record the page reads.
 */
#include "overlay_http/chat_member.h"

namespace tarvo {

ChatOptions chat_options(const AppSettings& settings) {
    ChatOptions options;
    options.twitch_on = settings.chat_twitch_on;
    options.youtube_on = settings.chat_youtube_on;
    options.twitch_colors = settings.chat_twitch_colors;
    options.channel = settings.chat_channel;
    options.icons = settings.chat_icons;
    options.message_ms = settings.chat_message_ms;
    options.max_messages = settings.chat_max_messages;
    options.anim_ms = settings.chat_anim_ms;
    options.enter = settings.chat_enter;
    options.exit = settings.chat_exit;
    return options;
}

ChatInputs chat_inputs(const LiveState& live, const AppSettings& settings) {
    return {chat_options(settings), live.chat_messages, live.chat_deleted};
}

bool chat_inputs_current(const ChatInputs& inputs, const LiveState& live, const AppSettings& settings) {
    // Compares the message and deletion lists in place; only the small options record is built
    // anew.
    return inputs.messages == live.chat_messages && inputs.deleted == live.chat_deleted &&
           inputs.options == chat_options(settings);
}

ChatState chat_state(const ChatInputs& inputs) {
    const ChatOptions& options = inputs.options;
    ChatState chat;
    chat.twitch_on = options.twitch_on;
    chat.youtube_on = options.youtube_on;
    chat.channel = options.channel;
    chat.messages.reserve(inputs.messages.size());
    // Each relayed message keeps only its id, user, colour and text, in the same order.
    for (const ChatMessage& m : inputs.messages) chat.messages.push_back({m.id, m.user, m.color, m.text});
    chat.deleted = inputs.deleted;
    chat.message_ms = options.message_ms;
    chat.max_messages = options.max_messages;
    // The animation settings become the names the page reads.
    chat.enter = chat_animation_name(options.enter);
    chat.exit = chat_animation_name(options.exit);
    chat.anim_ms = options.anim_ms;
    chat.use_twitch_colors = options.twitch_colors;
    chat.icons = options.icons;
    return chat;
}

}  // namespace tarvo
