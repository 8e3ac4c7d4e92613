// Reading the actions of a live-chat answer: new text messages with their
// author's colour, single deletions and removals of all messages of an author.
// Whatever is not recognised is left alone; nothing here fails.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/chat_message.h"

namespace tarvo {

// The prefix of a deleted entry that removes every message of one author
// ("author:" and the author's channel id).
inline constexpr std::string_view kAuthorRemovalPrefix = "author:";

// The result of one poll.
struct ChatBatch {
    // In the order of the answer's actions; at most 40.
    std::vector<ChatMessage> messages;
    // The author's channel id of each message, in step with `messages`; empty
    // when the item names none. Kept beside the message so that a removal by
    // author can be matched against the messages already shown.
    std::vector<std::string> authors;
    // Ids of deleted messages and author removals, in action order.
    std::vector<std::string> deleted;
    // When to poll next, 1000 to 10000 ms.
    std::uint64_t delay_ms = 3000;
};

// Appends what one action adds: a message (with its author) or deleted entries.
void parse_chat_actions(const nlohmann::json& action, ChatBatch& batch);

// The message text: each run's "text", else its emoji's first shortcut.
std::string flatten_chat_runs(const nlohmann::json& runs);
void append_run_text(std::string& text, const nlohmann::json& run);

// The accessibility label of each badge that has one, in order.
std::vector<std::string> collect_badge_labels(const nlohmann::json& badges);

// The name colour of an author with these badge labels: owner, then
// moderator, then member; empty for anyone else.
std::string author_color(const std::vector<std::string>& labels);

}  // namespace tarvo
