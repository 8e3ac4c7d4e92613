// The one HTTPS client of the program, over libcurl: connection reuse,
// redirects under a per-request rule, time limits on every request, the
// proxy from the environment, and plain http only to a loopback host.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tarvo {

// Sets up libcurl for the whole process. Call once, before any thread starts
// and before the first request (the program main does; tests do in their setup).
void http_global_init();

struct HttpHeader {
    std::string name;
    std::string value;
};

// Which redirects a request follows (at most 10 in a row).
enum class RedirectRule {
    // Any https address, or plain http to a loopback host.
    follow,
    // Only to the host and port the request was made to, over https (plain http
    // only on a loopback host): for requests that carry a secret, such as an API
    // key, that must never reach another host.
    same_host,
    // None: a 3xx answer is handed back as it is.
    never,
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    // Sent as given; a header with an empty value is sent with an empty value.
    std::vector<HttpHeader> headers;
    std::string body;
    RedirectRule redirects = RedirectRule::follow;
    // Per-request limits; the client's own apply when these are not set.
    std::optional<std::chrono::milliseconds> connect_timeout;
    std::optional<std::chrono::milliseconds> timeout;
    // Counted on the body as it arrives, content encodings undone: a longer
    // body fails the request as soon as it passes the limit.
    std::optional<std::size_t> max_body_bytes;
    // False: an answer outside 200 to 299 comes back with its head alone, its
    // body neither waited for nor kept, for callers that look only at the
    // status of such an answer. Redirects are still read whole (under the
    // limits) to be followed.
    bool read_error_body = true;

    static HttpRequest get(std::string url);
    // A POST whose body is JSON text, with the matching content type.
    static HttpRequest post_json(std::string url, std::string json_text);
};

struct HttpResponse {
    int status = 0;
    // The reason text of the status line as the server sent it (empty over HTTP/2).
    std::string reason;
    // The headers of the final answer, in the order received.
    std::vector<HttpHeader> headers;
    // The raw body bytes (content encodings such as gzip already undone).
    std::string body;
    // The address of the final answer, after the redirects that were followed.
    std::string url;

    // The first header of that name, compared ignoring ASCII case.
    std::optional<std::string_view> header(std::string_view name) const;
    // The body decoded with the charset of the Content-Type (UTF-8 when it names
    // none or one that is not known); undecodable bytes become U+FFFD.
    std::string text() const;
};

struct HttpClientOptions {
    std::chrono::milliseconds connect_timeout{10'000};
    // Limit for the whole exchange, redirects included.
    std::chrono::milliseconds timeout{30'000};
    // Empty: no User-Agent header is sent.
    std::string user_agent;
    // A longer body fails the request.
    std::size_t max_body_bytes = 64u << 20;
};

// Where a request that gave no answer failed.
enum class HttpFailureStage {
    // Before the whole head of the answer arrived: a bad or refused address, no
    // connection, a transport failure, or the time limit.
    exchange,
    // The head arrived, then the body could not be read in full (cut short,
    // broken or over the size limit).
    body,
    // The head arrived, then the time limit ran out while the body came.
    body_timed_out,
};

// Safe to share between threads; each request borrows one of its connection
// handles, so requests in a row reuse connections.
class HttpClient {
public:
    explicit HttpClient(HttpClientOptions options = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The answer of the server, whatever its status, or an error sentence when
    // no answer came (bad address, refused header, transport failure, time-out).
    // When it fails and `stage` is given, *stage says where.
    Result<HttpResponse> send(const HttpRequest& request, HttpFailureStage* stage = nullptr);

    const HttpClientOptions& options() const { return options_; }

private:
    void* take_handle();
    void give_back(void* handle);

    HttpClientOptions options_;
    std::mutex idle_mutex_;
    std::vector<void*> idle_handles_;
};

}  // namespace tarvo
