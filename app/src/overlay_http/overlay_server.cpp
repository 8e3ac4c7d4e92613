#include "overlay_http/overlay_server.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include <microhttpd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/standard_streams.h"
#include "common/threads.h"
#include "overlay_http/answer_buffers.h"
#include "overlay_http/connection_deadlines.h"
#include "overlay_http/loopback_listener.h"
#include "overlay_http/overlay_router.h"
#include "platform/open_file_limit.h"

namespace tarvo {

namespace {

using Clock = std::chrono::steady_clock;

// Threads that serve the connections, each over its own event loop.
constexpr unsigned kServerThreads = 4;
// What one connection's request line and headers may take; past it the request
// is answered 431 and the connection closed. No route takes a body. Up to
// 32 KiB the library takes it from the heap; larger, it maps and unmaps it for
// every connection, and a client that keeps reconnecting then costs the whole
// process a processor for the memory-map shootdowns.
constexpr std::size_t kConnectionMemory = 32 * 1024;
// The piece of a media file read for each send.
constexpr std::size_t kFilePieceBytes = 16 * 1024;
// Bytes a connection keeps queued in the kernel beyond what the client's
// window takes. Without a bound the send buffer of a client that never reads
// grows to megabytes; a smaller send buffer instead would slow every answer
// larger than it down to the peer's delayed acknowledgements.
constexpr int kUnsentBytes = 16 * 1024;
// How often late requests are looked for, and an aborted server looks
// whether its last connection has closed.
constexpr std::chrono::milliseconds kHousekeepingPeriod{250};

// The library divides its own limit among its threads, and a thread that
// reaches its share stops listening; one doing so while the server is aborted
// can end the process (the library's "Failed to remove listen FD from epoll
// set"). So each thread's share is the whole of what the deadline table keeps
// open, with room for connections shut down but not closed yet; the table,
// not this limit, bounds the connections and their memory.
unsigned library_connection_limit(unsigned max_connections) {
    return (max_connections + max_connections / 8 + 4) * kServerThreads;
}

}  // namespace

struct OverlayServerRun {
    OverlayServerRun(OverlayHandlerState handler_state, const OverlayServerLimits& limits)
        : state(std::move(handler_state)), deadlines(limits.max_connections, limits.request_deadline) {}

    OverlayHandlerState state;
    ConnectionDeadlines deadlines;
    int listener = -1;
    MHD_Daemon* daemon = nullptr;
    std::atomic<bool> aborted{false};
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

// A file that gives fewer bytes than it had when it was opened has shrunk
// while it is sent: the answer cannot be completed, and an error makes the
// library close the connection at once instead of waiting for the bytes.
ssize_t read_file_piece(void* context, std::uint64_t position, char* buffer, std::size_t max) {
    std::optional<std::size_t> got = static_cast<const MediaFile*>(context)->read_at(position, buffer, max);
    if (!got || *got == 0) return MHD_CONTENT_READER_END_WITH_ERROR;
    return static_cast<ssize_t>(*got);
}

void close_file(void* context) { delete static_cast<MediaFile*>(context); }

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
    // Read piece by piece as the client takes it; the library closes the file.
    auto* owned = new MediaFile(std::move(file));
    MHD_Response* response =
        MHD_create_response_from_callback(owned->size(), kFilePieceBytes, read_file_piece, owned, close_file);
    if (response == nullptr) delete owned;
    return response;
}

// The library's decoding, except that a path whose decoded form holds a NUL
// becomes the empty path, which no route has: the path reaches the handler as
// a C string, which would end at the NUL ("/overlay%00/data" would be served
// as "/overlay"). Query arguments are decoded here too; no route reads them.
std::size_t decode_without_nul(void*, MHD_Connection*, char* text) {
    std::size_t length = MHD_http_unescape(text);
    if (std::strlen(text) == length) return length;
    text[0] = '\0';
    return 0;
}

void track_connection(void* context, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode event) {
    auto* run = static_cast<OverlayServerRun*>(context);
    if (event == MHD_CONNECTION_NOTIFY_CLOSED) {
        run->deadlines.closed(connection);
        return;
    }
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (info == nullptr) return;
    ::setsockopt(info->connect_fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &kUnsentBytes, sizeof kUnsentBytes);
    run->deadlines.opened(connection, info->connect_fd, Clock::now());
}

// Called once an answer is sent (or its request has failed).
void request_done(void* context, MHD_Connection* connection, void**, MHD_RequestTerminationCode) {
    static_cast<OverlayServerRun*>(context)->deadlines.waiting(connection, Clock::now());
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
        run->deadlines.answering(connection, Clock::now());
        MHD_Result queued = MHD_queue_response(connection, answer.status, response);
        MHD_destroy_response(response);
        return queued;
    } catch (...) {
        return MHD_NO;  // out of memory: the connection is dropped without an answer
    }
}

bool has_connections(MHD_Daemon* daemon) {
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_CURRENT_CONNECTIONS);
    return info != nullptr && info->num_connections != 0;
}

// For the life of the server: closes connections whose request is late, and
// ends an aborted server once its last connection is gone.
void keep_house(const std::shared_ptr<OverlayServerRun>& run) {
    for (;;) {
        std::this_thread::sleep_for(kHousekeepingPeriod);
        run->deadlines.shut_down_late(Clock::now());
        if (run->aborted && !has_connections(run->daemon)) break;
    }
    MHD_stop_daemon(run->daemon);
    run->daemon = nullptr;
    ::close(run->listener);  // only now: the library's threads may use it until they are stopped
}

}  // namespace

void OverlayServerHandle::abort() {
    if (!run_) return;
    // The listener stops listening at once, which frees the port for a new
    // listener; its descriptor is closed once the library is stopped.
    MHD_quiesce_daemon(run_->daemon);
    ::shutdown(run_->listener, SHUT_RDWR);
    run_->aborted = true;
    run_.reset();
}

OverlayServerHandle start_overlay_server_task(const std::string& host, OverlayHandlerState state,
                                              const OverlayServerLimits& limits) {
    static std::once_flag raised;
    std::call_once(raised, raise_open_file_limit);

    std::string address = host + ":" + std::to_string(state.port);
    Result<int> listener = bind_listener(host, state.port);
    if (!listener) {
        write_stderr_line("overlay: bind on " + address + " failed: " + listener.error());
        return OverlayServerHandle();
    }
    write_stdout_line("overlay server -> http://" + address + "/overlay");

    auto run = std::make_shared<OverlayServerRun>(std::move(state), limits);
    run->listener = *listener;
    // The logger must be the first option to see the messages of the start itself.
    run->daemon = MHD_start_daemon(
        MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ITC | MHD_USE_ERROR_LOG | MHD_USE_SUPPRESS_DATE_NO_CLOCK, 0, nullptr,
        nullptr, answer_connection, run.get(), MHD_OPTION_EXTERNAL_LOGGER, keep_library_message, run.get(),
        MHD_OPTION_LISTEN_SOCKET, *listener, MHD_OPTION_THREAD_POOL_SIZE, kServerThreads,
        MHD_OPTION_CONNECTION_LIMIT, library_connection_limit(limits.max_connections),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory, MHD_OPTION_CONNECTION_TIMEOUT,
        limits.idle_timeout_seconds, MHD_OPTION_NOTIFY_CONNECTION, track_connection, run.get(),
        MHD_OPTION_NOTIFY_COMPLETED, request_done, run.get(), MHD_OPTION_UNESCAPE_CALLBACK, decode_without_nul,
        nullptr, MHD_OPTION_END);
    if (run->daemon == nullptr) {
        ::close(*listener);
        std::lock_guard<std::mutex> lock(run->log_mutex);
        std::string reason = run->last_log.empty() ? "the server could not start" : run->last_log;
        write_stderr_line("overlay: server error: " + reason);
        return OverlayServerHandle();
    }
    spawn_detached_thread("overlay", [run] { keep_house(run); });
    return OverlayServerHandle(std::move(run));
}

}  // namespace tarvo
