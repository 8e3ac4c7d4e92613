/*
 * Runs the YouTube chat task on this thread, handing it the settings and live state.
 */
#include "main/youtube_thread.h"

#include <utility>

#include "gui/youtube_chat_task.h"

namespace tarvo {

void youtube_thread(Shared<AppSettings> settings, SharedLiveState live) {
    youtube_chat_task(std::move(settings), std::move(live));
}

}  // namespace tarvo
