/*
 * Builds canned pages and chat answers by joining string pieces. Values are spliced in as they
 * stand, with no JSON or HTML escaping, so callers pass plain text. The action builders return
 * JSON object fragments that live_chat_answer joins with commas into its actions array. The reply
 * helpers wrap a body in a FakeHttpReply with a status.
 */
#include "support/youtube_pages.h"

namespace tarvo::test {

namespace {

// Only the surrounding quotes are added; quotes or backslashes inside the text stay as they are.
std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

std::string channel_live_page(std::string_view origin, std::string_view video_id) {
    return "<!DOCTYPE html><html><head><title>Channel - YouTube</title>"
           "<link rel=\"canonical\" href=\"" +
           std::string(origin) + "/watch?v=" + std::string(video_id) +
           "\"></head><body><script>var ytInitialPlayerResponse = {\"videoDetails\":{\"videoId\":\"notThisOne1\"}};"
           "</script></body></html>";
}

std::string live_chat_page(const ChatPageParts& parts) {
    std::string config = "{\"INNERTUBE_API_KEY\":" + in_quotes(parts.api_key);
    // Without a client version, the key is left out entirely rather than written as empty or null.
    if (parts.client_version) config += ",\"INNERTUBE_CONTEXT_CLIENT_VERSION\":" + in_quotes(*parts.client_version);
    config += ",\"HL\":\"en\"}";
    // The initial data carries the first continuation with object source 1056 and a 10000 ms
    // timeout. Its header title holds braces inside a JSON string.
    return "<!DOCTYPE html><html><head><script>ytcfg.set(" + config +
           ");</script></head><body><yt-live-chat-app></yt-live-chat-app>"
           "<script>window[\"ytInitialData\"] = {\"responseContext\":{\"serviceTrackingParams\":[]},"
           "\"contents\":{\"liveChatRenderer\":{\"continuations\":[{\"invalidationContinuationData\":"
           "{\"invalidationId\":{\"objectSource\":1056},\"timeoutMs\":10000,\"continuation\":" +
           in_quotes(parts.continuation) +
           "}}],\"header\":{\"liveChatHeaderRenderer\":{\"title\":\"Top {chat}\"}}}}};</script></body></html>";
}

std::string text_message_action(std::string_view id, std::string_view user, std::string_view text,
                                 std::string_view author_channel, const std::vector<std::string>& badge_labels) {
    std::string badges;
    for (const std::string& label : badge_labels) {
        // A comma goes only between badges: labels {"A","B"} give two renderer objects separated
        // by one comma, and no labels leave the array empty.
        if (!badges.empty()) badges += ",";
        // Each label fills both the tooltip and the accessibility label.
        badges += "{\"liveChatAuthorBadgeRenderer\":{\"tooltip\":" + in_quotes(label) +
                  ",\"accessibility\":{\"accessibilityData\":{\"label\":" + in_quotes(label) + "}}}}";
    }
    return "{\"clickTrackingParams\":\"CAEQl98BIhMI\",\"addChatItemAction\":{\"item\":{\"liveChatTextMessageRenderer\":"
           "{\"message\":{\"runs\":[{\"text\":" +
           in_quotes(text) + "}]},\"authorName\":{\"simpleText\":" + in_quotes(user) +
           "},\"authorPhoto\":{\"thumbnails\":[]},\"id\":" + in_quotes(id) +
           ",\"timestampUsec\":\"1700000000000000\",\"authorBadges\":[" + badges +
           "],\"authorExternalChannelId\":" + in_quotes(author_channel) + "}},\"clientId\":\"CLIENT1\"}}";
}

std::string deletion_action(std::string_view id) {
    return "{\"markChatItemAsDeletedAction\":{\"deletedStateMessage\":{\"runs\":[{\"text\":\"[message deleted]\"}]},"
           "\"targetItemId\":" +
           in_quotes(id) + "}}";
}

std::string author_removal_action(std::string_view channel) {
    return "{\"markChatItemsByAuthorAsDeletedAction\":{\"deletedStateMessage\":{\"runs\":[]},\"externalChannelId\":" +
           in_quotes(channel) + "}}";
}

std::string live_chat_answer(const std::vector<std::string>& actions, std::string_view next_token,
                             std::optional<std::string_view> timeout_ms) {
    std::string joined;
    for (const std::string& action : actions) {
        if (!joined.empty()) joined += ",";
        joined += action;
    }
    // The text is spliced in raw: "5000" gives the number 5000, while "\"5000\"" gives a JSON
    // string. With none, the key is left out.
    std::string timeout = timeout_ms ? ",\"timeoutMs\":" + std::string(*timeout_ms) : "";
    return "{\"responseContext\":{\"visitorData\":\"Cgt2\"},\"continuationContents\":{\"liveChatContinuation\":"
           "{\"continuations\":[{\"invalidationContinuationData\":{\"invalidationId\":{\"objectSource\":1056}" +
           timeout + ",\"continuation\":" + in_quotes(next_token) + "}}],\"actions\":[" + joined + "]}}}";
}

// For "abc" this gives "/live_chat?v=abc", with no origin in front.
std::string chat_page_target(std::string_view video_id) { return "/live_chat?v=" + std::string(video_id); }

std::vector<std::string> request_targets(const FakeHttpServer& server) {
    std::vector<std::string> out;
    for (const RecordedRequest& request : server.requests()) out.push_back(request.target);
    return out;
}

FakeHttpReply html_reply(std::string body, int status) {
    FakeHttpReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.content_type = "text/html; charset=utf-8";
    return reply;
}

// Unlike html_reply, no content type is set, so the reply keeps FakeHttpReply's default.
FakeHttpReply json_reply(std::string body, int status) {
    FakeHttpReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

}  // namespace tarvo::test
