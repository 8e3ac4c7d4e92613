// What every route of one overlay server works with.
#pragma once

#include <cstdint>

#include "common/guarded.h"
#include "settings/app_settings.h"
#include "state/live_state.h"

namespace tarvo {

// Copied into every route of a server; the copies share the two records.
struct OverlayHandlerState {
    SharedLiveState live;
    Shared<AppSettings> settings;
    std::uint16_t port = 0;  // the port the server was started for; never changes
};

// A server's preset: the first preset in list order whose port is `port`, or
// nullptr. Later presets with the same port are never consulted.
const Preset* preset_for_port(const AppSettings& settings, std::uint16_t port);

}  // namespace tarvo
