// Canned YouTube pages and live-chat answers for tests, written by hand in
// the shapes the chat reader scrapes and reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_http_server.h"

namespace tarvo::test {

// A channel's live page whose canonical link names the video.
std::string channel_live_page(std::string_view origin, std::string_view video_id);

struct ChatPageParts {
    std::string api_key = "KEY123";
    // None: the page names no client version.
    std::optional<std::string> client_version = "2.20250101.01.00";
    std::string continuation = "TOKEN0";
};

// A live-chat page: the configuration script with the key and version, then
// the initial data with the first continuation.
std::string live_chat_page(const ChatPageParts& parts = {});

// Actions of a live-chat answer, as JSON text.
std::string text_message_action(std::string_view id, std::string_view user, std::string_view text,
                                 std::string_view author_channel = "UCauthor",
                                 const std::vector<std::string>& badge_labels = {});
std::string deletion_action(std::string_view id);
std::string author_removal_action(std::string_view channel);

// A get_live_chat answer with these actions and a timed continuation.
// `timeout_ms` is spliced in as JSON text; none leaves "timeoutMs" out.
std::string live_chat_answer(const std::vector<std::string>& actions, std::string_view next_token = "TOKEN1",
                             std::optional<std::string_view> timeout_ms = "5000");

// Server targets of the canned pages.
inline constexpr std::string_view kPollTarget = "/youtubei/v1/live_chat/get_live_chat?key=KEY123";
std::string chat_page_target(std::string_view video_id);

// The target of every request the server got, in order.
std::vector<std::string> request_targets(const FakeHttpServer& server);

// A reply of an HTML page in UTF-8.
FakeHttpReply html_reply(std::string body, int status = 200);
FakeHttpReply json_reply(std::string body, int status = 200);

}  // namespace tarvo::test
