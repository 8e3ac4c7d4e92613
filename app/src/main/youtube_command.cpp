/*
 * Runs the live-chat check. diag_youtube opens the chat for a source and polls it kPolls times,
 * sending every report line through a callback, so it can run over any client, origin and clock.
 * run_youtube_probe wires it to a real HTTP client, YOUTUBE_BASE, the system clock and stdout. The
 * first failure, at connect or at any poll, prints one FAILED line and ends the report.
 */
#include "main/youtube_command.h"

#include <algorithm>
#include <memory>

#include "common/standard_streams.h"
#include "common/text.h"
#include "main/commands.h"
#include "youtube/chat_poll.h"

namespace tarvo {

namespace {

constexpr int kPolls = 3;
// At most this many messages of each batch are printed; the counts line still reports every
// message of the batch.
constexpr std::size_t kShownMessages = 5;

}  // namespace

void diag_youtube(const std::string& source, std::shared_ptr<HttpClient> client, std::string_view origin,
                  WaitClock& clock, const ReportLine& print) {
    print("source  : " + source);
    Result<LiveChat> chat = open_live_chat(std::move(client), source, origin);
    if (!chat) {
        print("connect : FAILED - " + terminal_text(chat.error()));
        return;
    }
    print("video   : " + terminal_text(chat->video_id));
    print("connect : ok");

    for (int poll = 1; poll <= kPolls; ++poll) {
        Result<ChatBatch> batch = fetch_live_chat(*chat);
        std::string number = std::to_string(poll);
        if (!batch) {
            print("poll " + number + "  : FAILED - " + terminal_text(batch.error()));
            return;
        }
        print("poll " + number + "  : " + std::to_string(batch->messages.size()) + " messages, " +
              std::to_string(batch->deleted.size()) + " deleted, next in " + std::to_string(batch->delay_ms) + " ms");
        // Example: a batch of 12 messages prints the count 12 and then the first 5 messages.
        std::size_t shown = std::min(batch->messages.size(), kShownMessages);
        for (std::size_t i = 0; i < shown; ++i) {
            const ChatMessage& message = batch->messages[i];
            print("   " + terminal_text(message.user) + " : " + terminal_text(message.text));
        }
        // Waits the delay the batch gives before the next poll, but not after the last one, so the
        // check ends as soon as the final batch is printed.
        if (poll < kPolls) clock.sleep_for(std::chrono::milliseconds(batch->delay_ms));
    }
}

void run_youtube_probe(const std::string& source) {
    auto client = std::make_shared<HttpClient>(youtube_client_options());
    diag_youtube(source, std::move(client), YOUTUBE_BASE, system_wait_clock(),
                 [](std::string_view line) { write_stdout_line(line); });
}

}  // namespace tarvo
