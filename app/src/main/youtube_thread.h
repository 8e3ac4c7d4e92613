// The YouTube thread: relays the live chat of the configured channel or video.
#pragma once

#include "common/guarded.h"
#include "settings/app_settings.h"
#include "state/live_state.h"

namespace tarvo {

void youtube_thread(Shared<AppSettings> settings, SharedLiveState live);

}  // namespace tarvo
