#include "overlay_http/overlay_server.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <thread>

#include <microhttpd.h>
#include <unistd.h>

#include "common/standard_streams.h"
#include "common/threads.h"
#include "overlay_http/answer_buffers.h"
#include "overlay_http/loopback_listener.h"
#include "overlay_http/overlay_router.h"
#include "platform/open_file_limit.h"

namespace tarvo {

namespace {

// Threads that serve the connections, each over its own event loop.
constexpr unsigned kServerThreads = 4;
// Open connections at most: OBS keeps several per browser source. Past it new
// connections are refused until one closes.
constexpr unsigned kMaxConnections = 4096;
// What one connection's request line and headers may take; past it the request
// is answered 431 and the connection closed. No route takes a body.
constexpr std::size_t kConnectionMemory = 64 * 1024;
// A connection that sends nothing for this long is closed.
constexpr unsigned kIdleTimeoutSeconds = 30;
// How often an aborted server looks whether its last connection has closed.
constexpr std::chrono::milliseconds kDrainCheck{250};

}  // namespace

struct OverlayServerRun {
    explicit OverlayServerRun(OverlayHandlerState handler_state) : state(std::move(handler_state)) {}

    OverlayHandlerState state;
    MHD_Daemon* daemon = nullptr;
    std::mutex log_mutex;
    std::string last_log;  // the library's last message, for a start that fails
};

namespace {

// The library's messages are kept, not printed: none of them may become a
// log line per request.
void keep_library_message(void* context, const char* format, va_list arguments) {
    auto* run = static_cast<OverlayServerRun*>(context);
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string message = text;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    std::lock_guard<std::mutex> lock(run->log_mutex);
    run->last_log = std::move(message);
}

// Called on the server thread that sent the answer.
void free_owned_bytes(void* bytes) {
    auto* owned = static_cast<std::string*>(bytes);
    keep_answer_buffer(std::move(*owned));
    delete owned;
}

MHD_Response* library_response(OverlayAnswer& answer) {
    if (auto* owned = std::get_if<std::string>(&answer.body)) {
        if (owned->empty()) return MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        auto* bytes = new std::string(std::move(*owned));
        MHD_Response* response =
            MHD_create_response_from_buffer_with_free_callback_cls(bytes->size(), bytes->data(), free_owned_bytes, bytes);
        if (response == nullptr) delete bytes;
        return response;
    }
    if (auto* lasting = std::get_if<LastingBytes>(&answer.body)) {
        return MHD_create_response_from_buffer(lasting->bytes.size(), const_cast<char*>(lasting->bytes.data()),
                                               MHD_RESPMEM_PERSISTENT);
    }
    MediaFile& file = std::get<MediaFile>(answer.body);
    if (file.size() == 0) return MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    // The library sends the file in pieces from the descriptor and closes it.
    MHD_Response* response = MHD_create_response_from_fd64(file.size(), file.fd());
    if (response != nullptr) file.release();
    return response;
}

MHD_Result answer_connection(void* context, MHD_Connection* connection, const char* url, const char* method,
                             const char*, const char*, std::size_t* upload_size, void** request_mark) {
    // The first call has the headers alone; an answer queued then would close
    // the connection. No route takes a body: what comes of one is dropped.
    static int seen_request;
    if (*request_mark == nullptr) {
        *request_mark = &seen_request;
        return MHD_YES;
    }
    if (*upload_size != 0) {
        *upload_size = 0;
        return MHD_YES;
    }
    try {
        auto* run = static_cast<OverlayServerRun*>(context);
        const char* host = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST);
        OverlayRequest request{method, url, host ? std::optional<std::string_view>(host) : std::nullopt};
        OverlayAnswer answer = answer_overlay_request(run->state, request);
        MHD_Response* response = library_response(answer);
        if (response == nullptr) return MHD_NO;
        for (const AnswerHeader& header : answer.headers) {
            MHD_add_response_header(response, std::string(header.name).c_str(), std::string(header.value).c_str());
        }
        MHD_Result queued = MHD_queue_response(connection, answer.status, response);
        MHD_destroy_response(response);
        return queued;
    } catch (...) {
        return MHD_NO;  // out of memory: the connection is dropped without an answer
    }
}

// Ends an aborted server once its last connection is gone.
void drain_and_stop(const std::shared_ptr<OverlayServerRun>& run) {
    for (;;) {
        const MHD_DaemonInfo* info = MHD_get_daemon_info(run->daemon, MHD_DAEMON_INFO_CURRENT_CONNECTIONS);
        if (info == nullptr || info->num_connections == 0) break;
        std::this_thread::sleep_for(kDrainCheck);
    }
    MHD_stop_daemon(run->daemon);
    run->daemon = nullptr;
}

}  // namespace

void OverlayServerHandle::abort() {
    if (!run_) return;
    int listener = MHD_quiesce_daemon(run_->daemon);
    if (listener >= 0) ::close(listener);
    spawn_detached_thread("overlay", [run = std::move(run_)] { drain_and_stop(run); });
}

OverlayServerHandle start_overlay_server_task(const std::string& host, OverlayHandlerState state) {
    static std::once_flag raised;
    std::call_once(raised, raise_open_file_limit);

    std::string address = host + ":" + std::to_string(state.port);
    Result<int> listener = bind_listener(host, state.port);
    if (!listener) {
        write_stderr_line("overlay: bind on " + address + " failed: " + listener.error());
        return OverlayServerHandle();
    }
    write_stdout_line("overlay server -> http://" + address + "/overlay");

    auto run = std::make_shared<OverlayServerRun>(std::move(state));
    // The logger must be the first option to see the messages of the start itself.
    run->daemon = MHD_start_daemon(
        MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ITC | MHD_USE_ERROR_LOG | MHD_USE_SUPPRESS_DATE_NO_CLOCK, 0, nullptr,
        nullptr, answer_connection, run.get(), MHD_OPTION_EXTERNAL_LOGGER, keep_library_message, run.get(),
        MHD_OPTION_LISTEN_SOCKET, *listener, MHD_OPTION_THREAD_POOL_SIZE, kServerThreads,
        MHD_OPTION_CONNECTION_LIMIT, kMaxConnections, MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
        MHD_OPTION_CONNECTION_TIMEOUT, kIdleTimeoutSeconds, MHD_OPTION_END);
    if (run->daemon == nullptr) {
        ::close(*listener);
        std::lock_guard<std::mutex> lock(run->log_mutex);
        std::string reason = run->last_log.empty() ? "the server could not start" : run->last_log;
        write_stderr_line("overlay: server error: " + reason);
        return OverlayServerHandle();
    }
    return OverlayServerHandle(std::move(run));
}

}  // namespace tarvo
