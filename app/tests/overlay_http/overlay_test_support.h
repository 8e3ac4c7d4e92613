// Loopback helpers of the overlay server tests.
#pragma once

#include <cstdint>
#include <string>

#include <httplib.h>

#include "common/guarded.h"
#include "overlay_http/overlay_supervisor.h"
#include "settings/app_settings.h"
#include "state/live_state.h"
#include "support/loopback_port.h"
#include "support/raw_http.h"

namespace tarvo::test {

// A preset on `port` without elements, or with one element of `id` whose
// content is `content`.
Preset preset_on(std::uint16_t port, std::string name = "test");
Preset preset_with_content(std::uint16_t port, const std::string& id, std::string content, std::string content_alt = {});

// GET on a fresh connection to 127.0.0.1.
httplib::Result http_get(std::uint16_t port, const std::string& path, const httplib::Headers& headers = {});

// GET of `path` on a connection kept alive, reading the whole answer: its
// status, 0 when none came within 5 s.
int get_kept_alive(LoopbackSocket& socket, const std::string& path = "/overlay/data");

Shared<AppSettings> settings_without_presets();

// The two shared records and a supervisor over them on 127.0.0.1; the
// destructor stops every server it started (a pass without presets).
struct OverlayServers {
    SharedLiveState live = make_shared_guarded<LiveState>();
    Shared<AppSettings> settings = settings_without_presets();
    OverlaySupervisor supervisor{"127.0.0.1", live, settings};

    OverlayServers() = default;
    OverlayServers(const OverlayServers&) = delete;
    OverlayServers& operator=(const OverlayServers&) = delete;
    ~OverlayServers();

    void set_presets(std::vector<Preset> presets);
    // Sets the presets and runs one pass.
    void serve(std::vector<Preset> presets);
};

}  // namespace tarvo::test
