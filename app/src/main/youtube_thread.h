// The body of the YouTube thread, the third worker thread of the window run.
#pragma once

#include "common/guarded.h"
#include "settings/app_settings.h"
#include "state/live_state.h"

namespace tarvo {

// Runs the YouTube chat task until it returns (it never does: its client is
// always built).
void youtube_thread(Shared<AppSettings> settings, SharedLiveState live);

}  // namespace tarvo
