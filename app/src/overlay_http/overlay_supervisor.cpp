/*
 * Reconciles the running overlay servers with the ports named by the presets, one pass at a time.
 * The ports are copied under the settings lock, servers for ports no longer named are aborted and
 * dropped, and a server is started for each named port not yet in the table. The table is private
 * to the supervisor, and each started server gets the same live-state and settings handles.
 */
#include "overlay_http/overlay_supervisor.h"

#include <algorithm>
#include <thread>

#include "common/threads.h"

namespace tarvo {

void retain_wanted_servers(OverlayServerTable& servers, const std::vector<std::uint16_t>& wanted) {
    // erase returns the iterator after the removed entry, so the loop advances by itself only past
    // entries that are kept.
    for (auto entry = servers.begin(); entry != servers.end();) {
        if (std::find(wanted.begin(), wanted.end(), entry->first) != wanted.end()) {
            ++entry;
            continue;
        }
        entry->second.abort();
        entry = servers.erase(entry);
    }
}

OverlaySupervisor::OverlaySupervisor(std::string host, SharedLiveState live, Shared<AppSettings> settings)
    : host_(std::move(host)), live_(std::move(live)), settings_(std::move(settings)) {}

void OverlaySupervisor::run_pass() {
    std::vector<std::uint16_t> ports;
    {
        // The lock is released at the end of this block, so servers are stopped and started
        // without holding it.
        auto settings = settings_->lock();
        ports.reserve(settings->presets.size());
        for (const Preset& preset : settings->presets) ports.push_back(preset.port);
    }
    retain_wanted_servers(servers_, ports);
    for (std::uint16_t port : ports) {
        if (servers_.contains(port)) continue;  // also a port listed twice, or one whose server failed
        // Each server gets its own handler state, which carries its port so that the handler can
        // find the preset that names it.
        servers_.emplace(port, start_overlay_server_task(host_, OverlayHandlerState{live_, settings_, port}));
    }
}

void overlay_supervisor(std::string host, SharedLiveState live, Shared<AppSettings> settings, const PassWait& wait) {
    OverlaySupervisor supervisor(std::move(host), std::move(live), std::move(settings));
    for (;;) {
        supervisor.run_pass();
        wait(kSupervisorPeriod);
    }
}

void start_overlay_server(std::string host, SharedLiveState live, Shared<AppSettings> settings) {
    spawn_detached_thread("overlay", [host = std::move(host), live = std::move(live), settings = std::move(settings)] {
        overlay_supervisor(host, live, settings, [](std::chrono::milliseconds period) { std::this_thread::sleep_for(period); });
    });
}

}  // namespace tarvo
