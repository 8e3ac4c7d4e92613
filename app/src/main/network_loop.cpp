#include "main/network_loop.h"

#include "overlay_http/overlay_supervisor.h"

namespace tarvo {

// Stand-in until the background service loop lands (W3Champions requests,
// update feed, history results): only the overlay servers run.
void network_loop(std::string, SharedLiveState live, Shared<AppSettings> settings) {
    start_overlay_server("127.0.0.1", std::move(live), std::move(settings));
}

}  // namespace tarvo
