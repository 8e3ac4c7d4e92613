// Keeps one overlay server running for every port that a preset names.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "overlay_http/overlay_server.h"

namespace tarvo {

// Port -> its server. An entry stays while some preset names the port,
// whatever became of the server (serving, failed to bind, ended).
using OverlayServerTable = std::unordered_map<std::uint16_t, OverlayServerHandle>;

// Aborts and removes every entry whose port is not in `wanted`, without
// waiting for the servers; the others stay untouched.
void retain_wanted_servers(OverlayServerTable& servers, const std::vector<std::uint16_t>& wanted);

class OverlaySupervisor {
public:
    OverlaySupervisor(std::string host, SharedLiveState live, Shared<AppSettings> settings);

    // One pass: copies the ports of all presets under the settings lock, then
    // stops the servers whose port is gone and starts one for each new port.
    // A port whose server failed is tried again only after a pass without it.
    void run_pass();

private:
    std::string host_;
    SharedLiveState live_;
    Shared<AppSettings> settings_;
    OverlayServerTable servers_;  // this supervisor's alone
};

// How the supervisor waits between passes; tests step the passes with their own.
using PassWait = std::function<void(std::chrono::milliseconds)>;

inline constexpr std::chrono::milliseconds kSupervisorPeriod{1000};

// A pass at once, then one after every wait of kSupervisorPeriod, for the life
// of the process. A poisoned settings lock ends it (running servers keep
// serving).
[[noreturn]] void overlay_supervisor(std::string host, SharedLiveState live, Shared<AppSettings> settings,
                                     const PassWait& wait);

// Starts the supervisor on a detached thread and returns at once. The program
// calls it once, with "127.0.0.1".
void start_overlay_server(std::string host, SharedLiveState live, Shared<AppSettings> settings);

}  // namespace tarvo
