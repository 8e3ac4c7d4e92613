#include "overlay_http/overlay_server.h"

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

#include <httplib.h>
#include <sys/socket.h>

#include "common/standard_streams.h"
#include "common/threads.h"
#include "overlay_http/overlay_router.h"

namespace tarvo {

namespace {

// Each connection is served by a pool thread for as long as it stays open, so
// the pool must outnumber the keep-alive connections of the browser sources.
constexpr std::size_t kConnectionThreads = 32;
// Requests one connection may carry before the server closes it (the
// framework's default of 5 would reconnect every OBS source every 2.5 s).
constexpr std::size_t kKeepAliveRequests = 100000;
// No route takes a body.
constexpr std::size_t kMaxRequestBody = 64 * 1024;

// The framework's default also sets SO_REUSEPORT, with which a second
// listener on a busy port succeeds and shares its connections.
void reuse_address_only(socket_t socket) {
    int on = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

std::string os_error_text(int error) { return std::system_category().message(error); }

}  // namespace

struct OverlayServerRun {
    httplib::Server server;
    std::atomic<bool> aborted{false};
    std::atomic<bool> finished{false};  // the serving thread has returned
};

void OverlayServerHandle::abort() {
    if (!run_) return;
    run_->aborted = true;
    // A stop that comes before the listen loop runs is lost: wait until the
    // loop runs, or has already ended. The thread is past its bind, so this
    // is a matter of microseconds.
    while (!run_->server.is_running() && !run_->finished) std::this_thread::yield();
    run_->server.stop();
    run_.reset();
}

OverlayServerHandle start_overlay_server_task(const std::string& host, OverlayHandlerState state) {
    std::string address = host + ":" + std::to_string(state.port);
    auto run = std::make_shared<OverlayServerRun>();
    httplib::Server& server = run->server;
    server.set_socket_options(reuse_address_only);
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(kKeepAliveRequests);
    server.set_payload_max_length(kMaxRequestBody);
    server.new_task_queue = [] { return new httplib::ThreadPool(kConnectionThreads); };
    add_overlay_routes(server, state);

    // The framework reports only success; the reason is the errno of its last
    // failed call (the bind), or none when the address resolved to nothing.
    errno = 0;
    if (!server.bind_to_port(host, state.port)) {
        int error = errno;
        std::string reason = error != 0 ? os_error_text(error) : "could not resolve to any address";
        write_stderr_line("overlay: bind on " + address + " failed: " + reason);
        return OverlayServerHandle();
    }
    write_stdout_line("overlay server -> http://" + address + "/overlay");

    spawn_detached_thread("overlay", [run] {
        errno = 0;
        bool served = run->server.listen_after_bind();
        int error = errno;
        if (!served && !run->aborted) {
            std::string reason = error != 0 ? os_error_text(error) : "the listener stopped accepting connections";
            write_stderr_line("overlay: server error: " + reason);
        }
        run->finished = true;
    });
    return OverlayServerHandle(std::move(run));
}

}  // namespace tarvo
