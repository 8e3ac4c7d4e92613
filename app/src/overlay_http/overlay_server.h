// One overlay server: the routes of one port, bound to the loopback address and
// served until it is aborted. Connections are served by a few event-driven
// threads: an idle or slow connection holds no thread, a request's headers
// have a memory cap, a request must arrive within a deadline, and a silent
// connection is closed after a time-out.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "overlay_http/overlay_handler_state.h"

namespace tarvo {

struct OverlayServerRun;

// What one server allows its clients; tests lower them.
struct OverlayServerLimits {
    // Connections kept open at most. One more closes the oldest connection
    // that waits for a request (else the oldest being answered), so a full
    // server still answers. A client that never reads its answer holds about
    // 210 KiB per connection in this process and in the kernel's socket
    // buffers (its own receive buffer included): 512 of them about 105 MB.
    unsigned max_connections = 512;
    // A request (its head and any body) must arrive whole within this time
    // of its connection being accepted or having sent its last answer; bytes
    // do not renew it.
    std::chrono::milliseconds request_deadline{5000};
    // A connection that neither sends nor takes a byte for this long is
    // closed: a few seconds beyond the page's poll period of 500 ms.
    unsigned idle_timeout_seconds = 5;
};

// The handle the supervisor keeps for a port. A server that failed to bind
// keeps a handle too; aborting it does nothing.
class OverlayServerHandle {
public:
    OverlayServerHandle() = default;
    explicit OverlayServerHandle(std::shared_ptr<OverlayServerRun> run) : run_(std::move(run)) {}

    // Stops listening at once (a new server can bind the port when this
    // returns); connections already accepted are served on until their
    // clients close them or they time out, then the server's threads end and
    // the listener is closed. Never waits for them. Call at most once.
    void abort();

private:
    std::shared_ptr<OverlayServerRun> run_;
};

// Binds "{host}:{state.port}" and starts serving it on threads of its own.
// Prints "overlay server -> http://{address}/overlay" on standard output, or
// "overlay: bind on {address} failed: {reason}" on standard error. The port
// is bound alone: a port that another socket holds fails.
OverlayServerHandle start_overlay_server_task(const std::string& host, OverlayHandlerState state,
                                              const OverlayServerLimits& limits = {});

}  // namespace tarvo
