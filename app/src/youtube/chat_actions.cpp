/*
 * Turns one live-chat action into additions to a ChatBatch. parse_chat_actions sends an added item
 * to parse_added_item, and sends deletion actions to the deleted list. parse_added_item builds a
 * ChatMessage and appends its author's channel id to the parallel authors list. The text comes
 * from flatten_chat_runs, and the name colour comes from the badge labels matched by author_color.
 * Every lookup goes through value_at and string_at, so a missing or wrongly typed member drops the
 * item or blanks a field instead of failing.
 */
#include "youtube/chat_actions.h"

#include <array>
#include <utility>

#include "common/text.h"
#include "youtube/json_path.h"

namespace tarvo {

namespace {

using json = nlohmann::json;

// The first word found wins, in this order. A label holding both "owner" and "member" gives the
// owner colour.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kBadgeColors = {{
    {"owner", "#ffd400"},
    {"moderator", "#5e84f1"},
    {"member", "#2ba640"},
}};

// Any other kind of item, or one without an id or message, adds nothing. This is the only place
// messages and authors grow.
void parse_added_item(const json& item, ChatBatch& batch) {
    const json* renderer = value_at(item, {"liveChatTextMessageRenderer"});
    if (renderer == nullptr) return;
    const std::string* id = string_at(*renderer, {"id"});
    if (id == nullptr) return;
    const json* message = value_at(*renderer, {"message"});
    if (message == nullptr) return;

    std::string text;
    if (const json* runs = value_at(*message, {"runs"}); runs != nullptr && runs->is_array()) {
        text = flatten_chat_runs(*runs);
    } else if (const std::string* simple = string_at(*message, {"simpleText"})) {
        text = *simple;
    }
    // Text that is only white space drops the message; text that is kept is not trimmed.
    if (trim_white_space(text).empty()) return;

    const std::string* user = string_at(*renderer, {"authorName", "simpleText"});
    std::vector<std::string> labels;
    if (const json* badges = value_at(*renderer, {"authorBadges"}); badges != nullptr && badges->is_array()) {
        labels = collect_badge_labels(*badges);
    }
    const std::string* author = string_at(*renderer, {"authorExternalChannelId"});

    // Both vectors are pushed together, so authors[i] belongs to messages[i]. A missing name or
    // channel id becomes an empty string.
    batch.messages.push_back(ChatMessage{*id, user ? *user : std::string(), author_color(labels), std::move(text)});
    batch.authors.push_back(author ? *author : std::string());
}

}  // namespace

void parse_chat_actions(const json& action, ChatBatch& batch) {
    // An added item returns at once, so the deletion members of that same action are not read.
    if (const json* item = value_at(action, {"addChatItemAction", "item"})) {
        parse_added_item(*item, batch);
        return;
    }
    if (const std::string* target = string_at(action, {"markChatItemAsDeletedAction", "targetItemId"})) {
        batch.deleted.push_back(*target);
    }
    if (const std::string* channel = string_at(action, {"markChatItemsByAuthorAsDeletedAction", "externalChannelId"})) {
        // For example, channel id "UCabc" is recorded as "author:UCabc".
        batch.deleted.push_back(std::string(kAuthorRemovalPrefix) + *channel);
    }
}

void append_run_text(std::string& text, const json& run) {
    if (const std::string* run_text = string_at(run, {"text"})) {
        text += *run_text;
    } else if (const std::string* shortcut = string_at(run, {"emoji", "shortcuts", std::size_t{0}})) {
        text += *shortcut;
    }
}

std::string flatten_chat_runs(const json& runs) {
    std::string text;
    if (!runs.is_array()) return text;
    for (const json& run : runs) append_run_text(text, run);
    return text;
}

std::vector<std::string> collect_badge_labels(const json& badges) {
    std::vector<std::string> labels;
    if (!badges.is_array()) return labels;
    for (const json& badge : badges) {
        if (const std::string* label =
                string_at(badge, {"liveChatAuthorBadgeRenderer", "accessibility", "accessibilityData", "label"})) {
            labels.push_back(*label);
        }
    }
    return labels;
}

// Labels are joined with spaces and lower-cased, so matching ignores case: {"Moderator"} gives
// "moderator", which is the second entry. No labels give an empty colour.
std::string author_color(const std::vector<std::string>& labels) {
    std::string joined;
    for (const std::string& label : labels) {
        if (!joined.empty()) joined += ' ';
        joined += label;
    }
    std::string lower = unicode_lower(joined);
    for (const auto& [word, color] : kBadgeColors) {
        if (lower.find(word) != std::string::npos) return std::string(color);
    }
    return {};
}

}  // namespace tarvo
