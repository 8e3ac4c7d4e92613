// The background service loop of the window run: web services and the
// overlay servers.
#pragma once

#include <string>

#include "common/guarded.h"
#include "settings/app_settings.h"
#include "state/live_state.h"

namespace tarvo {

// Starts the overlay supervisor on "127.0.0.1" and serves the web requests
// of the window run.
void network_loop(std::string db_path, SharedLiveState live, Shared<AppSettings> settings);

}  // namespace tarvo
