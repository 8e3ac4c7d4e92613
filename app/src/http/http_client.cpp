/*
 * Sends HTTP requests through libcurl easy handles that each client keeps in a pool. send checks
 * the headers and the address, then calls perform_hop once per hop and decides each redirect
 * itself, against the request's rule, the original host and one deadline shared by every hop.
 * perform_hop resets a borrowed handle and sets it up for one transfer. on_header and on_body fill
 * a Transfer on its stack with the reason, the headers of the latest answer and the body under its
 * size limit, and they record whether to stop at the head. The handle returns to the idle list
 * when send returns.
 */
#include "http/http_client.h"

#include <algorithm>
#include <cctype>

#include <curl/curl.h>

#include "common/text.h"
#include "http/body_text.h"
#include "http/url_text.h"

namespace tarvo {

namespace {

using Clock = std::chrono::steady_clock;

// send checks redirects + 1 against this, so the eleventh redirect in a row fails with "too many
// redirects".
constexpr int kMaxRedirects = 10;

// The token characters that HTTP allows in a header name: letters, digits and the listed symbols.
bool is_token_char(unsigned char c) {
    return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// A line break or other control character in a value would let it inject
// headers of its own; such a request is refused before anything is sent.
Status check_header(const HttpHeader& header) {
    if (header.name.empty() || !std::all_of(header.name.begin(), header.name.end(), is_token_char)) {
        return make_error("not a valid header name");
    }
    for (unsigned char c : header.value) {
        // Tab is the only control character let through, and DEL (0x7F) is refused. Bytes of 0x80
        // and above pass.
        if ((c < 0x20 && c != '\t') || c == 0x7F) {
            return make_error("the value of header " + header.name + " holds a control character");
        }
    }
    return {};
}

// https goes to any host; plain http goes only to a host that is_loopback_host accepts.
bool scheme_allowed(const UrlParts& url) {
    return url.scheme == "https" || (url.scheme == "http" && is_loopback_host(url.host));
}

// Only these five codes count as redirects, so 300 and 304 come back as answers even when they
// carry a Location.
bool is_redirect_status(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool redirect_allowed(RedirectRule rule, const UrlParts& origin, const UrlParts& target) {
    if (!scheme_allowed(target)) return false;
    switch (rule) {
        case RedirectRule::follow: return true;
        case RedirectRule::same_host: return target.host == origin.host && target.port == origin.port;
        case RedirectRule::never: return false;
    }
    // Reached only by a value outside the three named rules.
    return false;
}

// on_body and on_header reach this through CURLOPT_WRITEDATA and CURLOPT_HEADERDATA, so it must
// outlive curl_easy_perform; it lives on perform_hop's stack.
struct Transfer {
    HttpResponse response;
    CURL* curl = nullptr;
    std::size_t max_body_bytes = 0;
    bool read_error_body = true;
    bool body_too_large = false;
    // The blank line after the headers of the latest answer has arrived.
    bool head_complete = false;
    // The transfer was ended at the head of an answer whose body is not wanted.
    bool stopped_at_head = false;
};

// Asked once the head of an answer is complete. curl keeps a proxy's CONNECT
// answer out of the response code (it stays 0), interim answers (1xx) are
// followed by the real one, and a redirect is read to its end: curl names its
// target only after a whole transfer.
bool body_unwanted(const Transfer& transfer) {
    if (transfer.read_error_body) return false;
    long status = 0;
    curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
    // With read_error_body false, a 404 ends the transfer at its head, while a 302 is still read
    // whole so that its target can be learned.
    return status > 299 && !is_redirect_status(status);
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    // A callback that returns fewer bytes than it was given makes curl abort the transfer.
    // Example: with a limit of 100 and 90 bytes already kept, a chunk of 20 gives 110 and stops
    // the transfer. The flag tells perform_hop to report the size, not a generic failure.
    std::size_t bytes = size * count;
    if (transfer->response.body.size() + bytes > transfer->max_body_bytes) {
        transfer->body_too_large = true;
        return 0;  // aborts the transfer
    }
    transfer->response.body.append(data, bytes);
    return bytes;
}

// Strips spaces and tabs at the front, and spaces, tabs and line ends at the back.
std::string_view trim_header_text(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// Called once per header line of every answer (interim and proxy answers
// included): each status line starts the header list afresh.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    std::string_view line(data, bytes);
    // The blank line ends the head of one answer; an answer that follows it starts again with a
    // status line.
    if (line == "\r\n" || line == "\n") {
        transfer->head_complete = true;
        if (body_unwanted(*transfer)) {
            transfer->stopped_at_head = true;
            return 0;  // ends the transfer before any of the body is read
        }
        return bytes;
    }
    if (line.starts_with("HTTP/")) {
        transfer->head_complete = false;
        transfer->response.headers.clear();
        transfer->response.reason.clear();
        std::size_t first = line.find(' ');
        // "HTTP/1.1 404 Not Found\r\n" has spaces at 8 and 12, so the reason is "Not Found". A
        // status line with no second space leaves the reason empty.
        std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        if (second != std::string_view::npos) transfer->response.reason = trim_header_text(line.substr(second + 1));
        return bytes;
    }
    std::size_t colon = line.find(':');
    // Lines without a colon, or with the colon first, are not kept as headers.
    if (colon != std::string_view::npos && colon > 0) {
        transfer->response.headers.push_back(
            {std::string(line.substr(0, colon)), std::string(trim_header_text(line.substr(colon + 1)))});
    }
    return bytes;
}

struct HeaderListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

long clamp_ms(std::chrono::milliseconds value) {
    // At least 1 ms, because 0 would mean no limit to curl. At most 1,000,000,000 ms, so the value
    // fits in a long.
    return static_cast<long>(std::clamp<std::chrono::milliseconds::rep>(value.count(), 1, 1'000'000'000));
}

// The parts of a request that a redirect can change between hops.
struct Hop {
    std::string url;
    std::string method;
    std::string body;
    bool loopback = false;
};

struct HopResult {
    HttpResponse response;
    std::string redirect_url;
};

Result<HopResult> perform_hop(CURL* curl, const Hop& hop, const HttpRequest& request,
                              const HttpClientOptions& options, std::chrono::milliseconds connect_timeout,
                              std::chrono::milliseconds time_left, HttpFailureStage& stage) {
    // Stays exchange unless the head of the answer arrived before the failure.
    stage = HttpFailureStage::exchange;
    curl_easy_reset(curl);  // keeps the handle's open connections and caches
    Transfer transfer;
    transfer.curl = curl;
    // The request's own limit wins over the client's.
    transfer.max_body_bytes = request.max_body_bytes.value_or(options.max_body_bytes);
    transfer.read_error_body = request.read_error_body;
    // Zeroed so that an empty first byte later means curl wrote no detail.
    char error_text[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_URL, hop.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are checked hop by hop below
    // An empty string makes curl offer every encoding it supports and undo it, so on_body counts
    // decoded bytes.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    // The connect limit never goes past the time left of the whole exchange.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, clamp_ms(std::min(connect_timeout, time_left)));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, clamp_ms(time_left));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    if (!options.user_agent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, options.user_agent.c_str());
    // The proxy of the environment is for the outside world, not for this machine.
    if (hop.loopback) curl_easy_setopt(curl, CURLOPT_PROXY, "");

    // curl_easy_reset has cleared the method of any earlier hop, so each branch sets it afresh.
    if (hop.method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (hop.method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        // POSTFIELDS alone makes curl send POST, and CUSTOMREQUEST replaces that word, as for a
        // PUT with a body. hop.body is not copied by curl and must stay alive through
        // curl_easy_perform, which it does because hop outlives this call.
        if (hop.method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
        if (hop.method == "POST" || !hop.body.empty()) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, hop.body.data());
        }
    }

    // Freed when perform_hop returns, after curl_easy_perform has used it.
    std::unique_ptr<curl_slist, HeaderListFree> header_list;
    for (const HttpHeader& header : request.headers) {
        // "Name:" with nothing after it would delete the header; "Name;" sends it empty.
        std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
        curl_slist* extended = curl_slist_append(header_list.get(), line.c_str());
        if (extended == nullptr) return make_error("out of memory while building the request");
        // curl_slist_append returns the head of the extended list. The old pointer is released
        // without freeing, since it belongs to that list. If the append fails, header_list still
        // owns the old list and frees it on return.
        header_list.release();
        header_list.reset(extended);
    }
    // Otherwise curl sends "Expect: 100-continue" with a large body and waits before sending it.
    if (!hop.body.empty()) {
        curl_slist* extended = curl_slist_append(header_list.get(), "Expect:");
        if (extended == nullptr) return make_error("out of memory while building the request");
        header_list.release();
        header_list.reset(extended);
    }
    if (header_list) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.get());

    CURLcode code = curl_easy_perform(curl);
    // Returning 0 from on_header makes curl report a write error; stopping at the head was wanted,
    // so it counts as success.
    if (transfer.stopped_at_head) code = CURLE_OK;
    if (code != CURLE_OK && transfer.head_complete) {
        stage = code == CURLE_OPERATION_TIMEDOUT ? HttpFailureStage::body_timed_out : HttpFailureStage::body;
    }
    // Checked before the result code, which after an abort from on_body is only a write error.
    if (transfer.body_too_large) {
        return make_error("the response body is larger than " + std::to_string(transfer.max_body_bytes) + " bytes");
    }
    if (code == CURLE_OPERATION_TIMEDOUT) return make_error("the request timed out");
    if (code != CURLE_OK) {
        std::string detail = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
        return make_error("the request failed: " + detail);
    }

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    transfer.response.status = static_cast<int>(status);
    char* effective_url = nullptr;
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective_url);
    // Falls back to the hop's own address when curl gives none.
    transfer.response.url = effective_url != nullptr ? effective_url : hop.url;

    HopResult result{std::move(transfer.response), {}};
    char* redirect_url = nullptr;
    // A redirect status without a target leaves redirect_url empty, and send then returns that
    // answer as it is.
    if (is_redirect_status(status) && curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &redirect_url) == CURLE_OK &&
        redirect_url != nullptr) {
        result.redirect_url = redirect_url;
    }
    return result;
}

}  // namespace

void http_global_init() {
    static std::once_flag once;
    // std::call_once runs curl_global_init only once, even if this is called more than once.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpRequest HttpRequest::get(std::string url) {
    HttpRequest request;
    request.url = std::move(url);
    return request;
}

HttpRequest HttpRequest::post_json(std::string url, std::string json_text) {
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.body = std::move(json_text);
    request.headers.push_back({"Content-Type", "application/json"});
    return request;
}

std::optional<std::string_view> HttpResponse::header(std::string_view name) const {
    for (const HttpHeader& h : headers) {
        // Only the first match is returned; later headers of the same name are not seen.
        if (ascii_equal_ignore_case(h.name, name)) return std::string_view(h.value);
    }
    return std::nullopt;
}

std::string HttpResponse::text() const {
    std::optional<std::string_view> content_type = header("Content-Type");
    // Without a Content-Type the charset is empty, so the body is decoded as UTF-8.
    return decode_body_text(body, content_type_charset(content_type.value_or("")));
}

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)) {}

// Only idle handles are cleaned up. A handle is idle again when its send returns, so no send may
// still be running at this point.
HttpClient::~HttpClient() {
    for (void* handle : idle_handles_) curl_easy_cleanup(static_cast<CURL*>(handle));
}

void* HttpClient::take_handle() {
    {
        // The lock covers only the idle list, so curl_easy_init runs outside it. The most recently
        // returned handle is taken first.
        std::lock_guard<std::mutex> lock(idle_mutex_);
        if (!idle_handles_.empty()) {
            void* handle = idle_handles_.back();
            idle_handles_.pop_back();
            return handle;
        }
    }
    // nullptr when curl cannot make a handle; send reports that as an error.
    return curl_easy_init();
}

void HttpClient::give_back(void* handle) {
    std::lock_guard<std::mutex> lock(idle_mutex_);
    idle_handles_.push_back(handle);
}

Result<HttpResponse> HttpClient::send(const HttpRequest& request, HttpFailureStage* stage) {
    // Gives failed_at something to refer to when the caller passed no stage.
    HttpFailureStage unused;
    HttpFailureStage& failed_at = stage != nullptr ? *stage : unused;
    failed_at = HttpFailureStage::exchange;
    for (const HttpHeader& header : request.headers) {
        Status checked = check_header(header);
        if (!checked) return make_error(checked.error());
    }
    Result<UrlParts> origin = parse_url(request.url);
    if (!origin) return make_error(origin.error());
    if (!scheme_allowed(*origin)) {
        return make_error("only https addresses are allowed, and plain http only to this machine");
    }

    std::chrono::milliseconds connect_timeout = request.connect_timeout.value_or(options_.connect_timeout);
    Clock::time_point deadline = Clock::now() + request.timeout.value_or(options_.timeout);

    CURL* curl = static_cast<CURL*>(take_handle());
    if (curl == nullptr) return make_error("could not create a connection handle");
    // Returns the handle to the pool on every return path of send, errors included.
    struct GiveBack {
        HttpClient* client;
        CURL* curl;
        ~GiveBack() { client->give_back(curl); }
    } give_back_on_exit{this, curl};

    // The loopback flag makes perform_hop bypass the environment's proxy for this hop.
    Hop hop{request.url, request.method, request.body, is_loopback_host(origin->host)};
    for (int redirects = 0;; ++redirects) {
        // Time left is computed again before each hop, so redirects draw on the one deadline set
        // above.
        auto time_left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (time_left.count() <= 0) return make_error("the request timed out");
        Result<HopResult> result = perform_hop(curl, hop, request, options_, connect_timeout, time_left, failed_at);
        if (!result) return make_error(result.error());
        // Under never, a 3xx comes back as the final answer.
        if (result->redirect_url.empty() || request.redirects == RedirectRule::never) {
            return std::move(result->response);
        }
        // Later hops are checked against origin, the first address, not the hop before, so under
        // same_host a chain cannot drift to another host.
        Result<UrlParts> target = parse_url(result->redirect_url);
        // A redirect that may not be followed is handed back as the answer.
        if (!target || !redirect_allowed(request.redirects, *origin, *target)) return std::move(result->response);
        if (redirects + 1 > kMaxRedirects) return make_error("too many redirects");

        int status = result->response.status;
        // 303 always turns the next hop into a GET without a body, and so do 301 and 302 after a
        // POST. 307 and 308 keep the method and the body.
        if (status == 303 || ((status == 301 || status == 302) && hop.method == "POST")) {
            hop.method = "GET";
            hop.body.clear();
        }
        hop.url = std::move(result->redirect_url);
        // Recomputed so that the proxy bypass follows the host of the new target.
        hop.loopback = is_loopback_host(target->host);
    }
}

}  // namespace tarvo
