/*
 * Performs one poll of the live-chat endpoint. fetch_live_chat posts the body from
 * live_chat_request_body with the chat's API key, then read_live_chat_answer turns the reply into
 * a ChatBatch and the next token. The LiveChat's continuation is replaced only after the whole
 * answer has been read, so any failure leaves it as it was. The delay before the next poll is the
 * continuation's timeout, clamped by poll_delay_ms.
 */
#include "youtube/chat_poll.h"

#include <algorithm>

#include "common/json_writer.h"
#include "http/url_text.h"
#include "youtube/json_path.h"
#include "youtube/page_scan.h"

namespace tarvo {

std::string live_chat_request_body(const LiveChat& chat) {
    JsonWriter writer;
    writer.begin_object();
    writer.key("context");
    writer.begin_object();
    writer.key("client");
    writer.begin_object();
    writer.key("clientName");
    writer.string("WEB");
    writer.key("clientVersion");
    writer.string(chat.client_version);
    writer.end_object();
    writer.end_object();
    writer.key("continuation");
    writer.string(chat.continuation);
    writer.end_object();
    return writer.take();
}

// For example, 500 gives 1000, 30000 gives 10000, and 3000 stays 3000.
std::uint64_t poll_delay_ms(std::uint64_t timeout_ms) { return std::clamp(timeout_ms, kMinPollDelayMs, kMaxPollDelayMs); }

Result<ChatAnswer> read_live_chat_answer(std::string_view body) {
    Result<nlohmann::json> document = parse_youtube_json(body);
    if (!document) return make_error("get_live_chat returned no JSON: " + document.error());

    const nlohmann::json* contents = value_at(*document, {"continuationContents", "liveChatContinuation"});
    // A body without liveChatContinuation fails as a whole rather than counting as an empty poll.
    if (contents == nullptr) return make_error("chat ended or the response shape changed");

    ChatAnswer answer;
    ChatBatch& batch = answer.batch;
    if (const nlohmann::json* actions = value_at(*contents, {"actions"}); actions != nullptr && actions->is_array()) {
        for (const nlohmann::json& action : *actions) parse_chat_actions(action, batch);
    }
    // Messages past the first 40 are dropped, and authors is cut to the same length so the two
    // stay in step. Deleted entries are not limited.
    if (batch.messages.size() > kMaxMessagesPerPoll) {
        batch.messages.resize(kMaxMessagesPerPoll);
        batch.authors.resize(kMaxMessagesPerPoll);
    }

    const nlohmann::json* continuations = value_at(*contents, {"continuations"});
    if (continuations == nullptr || !continuations->is_array() || continuations->empty()) {
        return make_error("no further continuation \u2014 the stream's chat has ended");
    }
    std::optional<Continuation> next = parse_continuation(continuations->front());
    if (!next) return make_error("continuation token missing");

    answer.next_token = std::move(next->token);
    batch.delay_ms = poll_delay_ms(next->timeout_ms);
    return answer;
}

Result<ChatBatch> fetch_live_chat(LiveChat& chat) {
    std::string url = chat.origin + "/youtubei/v1/live_chat/get_live_chat?key=" + percent_encode_component(chat.api_key);
    HttpRequest request = HttpRequest::post_json(url, live_chat_request_body(chat));
    request.max_body_bytes = kPollMaxBodyBytes;
    // The stage starts at exchange and send may move it on. A failure after the exchange means an
    // answer came but its body could not be read, so it is reported like a non-JSON answer.
    HttpFailureStage stage = HttpFailureStage::exchange;
    Result<HttpResponse> response = chat.client->send(request, &stage);
    if (!response) {
        if (stage != HttpFailureStage::exchange) return make_error("get_live_chat returned no JSON: " + response.error());
        return make_error("get_live_chat failed: " + response.error());
    }
    Result<ChatAnswer> answer = read_live_chat_answer(response->text());
    if (!answer) return make_error(answer.error());
    chat.continuation = std::move(answer->next_token);
    return std::move(answer->batch);
}

}  // namespace tarvo
