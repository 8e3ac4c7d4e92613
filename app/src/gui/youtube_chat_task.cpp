/*
 * Runs the YouTube chat loop one pass at a time: each pass copies the settings, resets everything
 * when chat is off or the trimmed source has changed, opens the live chat if none is held, fetches
 * one batch, merges it into LiveState and then waits. held_authors_ runs parallel to LiveState's
 * chat_messages, so that a removal by author can be turned into message ids. A failed open or
 * fetch shows its error as the status and retries after a fixed wait. A failed fetch also drops
 * the chat, so the next pass opens it afresh.
 */
#include "gui/youtube_chat_task.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "common/text.h"
#include "youtube/chat_poll.h"

namespace tarvo {

namespace {

std::string status_text(std::string_view text) { return "YouTube: " + std::string(text); }

}  // namespace

void append_chat_batch(LiveState& live, std::vector<std::string>& held_authors, ChatBatch batch) {
    std::size_t held_before = live.chat_messages.size();
    // The first resize realigns the list even if it has drifted. The second pads with empty
    // authors, or cuts extras, when a batch brings fewer or more authors than messages.
    held_authors.resize(held_before);  // in step with the list, whatever came before
    held_authors.insert(held_authors.end(), batch.authors.begin(), batch.authors.end());
    held_authors.resize(held_before + batch.messages.size());

    std::vector<std::string> deleted;
    deleted.reserve(batch.deleted.size());
    for (std::string& entry : batch.deleted) {
        // A removal by author carries the author's channel id after kAuthorRemovalPrefix. Any
        // other entry is a plain message id and is only passed on.
        std::string channel = entry.starts_with(kAuthorRemovalPrefix) ? entry.substr(kAuthorRemovalPrefix.size()) : "";
        deleted.push_back(std::move(entry));
        if (channel.empty()) continue;
        for (std::size_t i = 0; i < held_authors.size(); ++i) {
            if (held_authors[i] != channel) continue;
            // Index i runs over the held messages and then the new ones: below held_before it
            // names a message already in the list, and from there on one of this batch.
            deleted.push_back(i < held_before ? live.chat_messages[i].id : batch.messages[i - held_before].id);
        }
    }

    // Deleted messages leave the list at once: were they only named in the
    // deleted list, a later trim of that list would bring them back to a
    // freshly loaded page. A message named there already is not taken in.
    std::unordered_set<std::string_view> gone(deleted.begin(), deleted.end());
    // The views point into deleted only once its last push_back is done, since growing it moves
    // its strings. Ids deleted in earlier batches also count, so a new message they name is
    // dropped.
    gone.insert(live.chat_deleted.begin(), live.chat_deleted.end());
    auto is_gone = [&](const ChatMessage& message) { return gone.contains(message.id); };
    std::vector<ChatMessage> kept;
    std::vector<std::string> kept_authors;
    for (std::size_t i = 0; i < held_authors.size(); ++i) {
        ChatMessage& message = i < held_before ? live.chat_messages[i] : batch.messages[i - held_before];
        if (is_gone(message)) continue;
        kept.push_back(std::move(message));
        kept_authors.push_back(std::move(held_authors[i]));
    }
    // Its entries were moved out above, so it is emptied before append_youtube_chat refills it
    // from kept.
    live.chat_messages.clear();
    held_authors = std::move(kept_authors);

    append_youtube_chat(live, std::move(kept), std::move(deleted));
    // Keeps the last chat_messages.size() authors, so the two lists stay aligned by their end when
    // the list ends up shorter than kept.
    held_authors.erase(held_authors.begin(), held_authors.end() - live.chat_messages.size());
}

YoutubeChatTask::YoutubeChatTask(Shared<AppSettings> settings, SharedLiveState live,
                                 std::shared_ptr<HttpClient> client, WaitClock& clock, std::string origin)
    : settings_(std::move(settings)),
      live_(std::move(live)),
      client_(std::move(client)),
      clock_(clock),
      origin_(std::move(origin)) {}

void YoutubeChatTask::reset() {
    chat_.reset();
    source_.clear();
    held_authors_.clear();
    auto live = live_->lock();
    live->chat_messages.clear();
    live->chat_deleted.clear();
    live->youtube_status.clear();
}

void YoutubeChatTask::set_status(std::string_view text) { live_->lock()->youtube_status = status_text(text); }

void YoutubeChatTask::run_pass() {
    bool on = false;
    std::string source;
    {
        auto settings = settings_->lock();
        on = settings->chat_youtube_on;
        source = std::string(trim_white_space(settings->chat_youtube));
    }
    bool wanted = on && !source.empty();
    // An empty source_ differs from any wanted source, so each pass that starts without an open
    // chat goes through reset first.
    if (!wanted || source != source_) {
        reset();
        if (!wanted) {
            clock_.sleep_for(kChatIdleWait);
            return;
        }
    }

    if (!chat_) {
        Result<LiveChat> opened = open_live_chat(client_, source, origin_);
        if (!opened) {
            set_status(opened.error());
            clock_.sleep_for(kChatResolveRetryWait);
            return;
        }
        set_status(opened->video_id);
        chat_ = std::move(opened).value();
        source_ = source;
    }

    Result<ChatBatch> batch = fetch_live_chat(*chat_);
    if (!batch) {
        set_status(batch.error());
        // Forgetting the chat and its source makes the next pass reset and open it again.
        chat_.reset();
        source_.clear();
        clock_.sleep_for(kChatPollRetryWait);
        return;
    }
    // The delay the endpoint asks for, held between kMinPollDelayMs and kMaxPollDelayMs. The wait
    // itself comes after the live lock is released.
    std::uint64_t delay_ms = std::clamp(batch->delay_ms, kMinPollDelayMs, kMaxPollDelayMs);
    {
        auto live = live_->lock();
        append_chat_batch(*live, held_authors_, std::move(batch).value());
    }
    clock_.sleep_for(std::chrono::milliseconds(delay_ms));
}

void youtube_chat_task(Shared<AppSettings> settings, SharedLiveState live) {
    auto client = std::make_shared<HttpClient>(youtube_client_options());
    YoutubeChatTask task(std::move(settings), std::move(live), std::move(client), system_wait_clock());
    for (;;) task.run_pass();
}

}  // namespace tarvo
