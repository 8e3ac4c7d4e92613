/*
 * Resolves what the user typed into a LiveChat ready to poll. open_live_chat takes the video id
 * from a "v" query value or an 11-byte id. Otherwise it builds the channel's live page address
 * with channel_live_url and scrapes the id from that page. It then loads the chat page and scrapes
 * the API key, the client version and the initial-data document, whose first continuation
 * parse_continuation reads. Typed addresses are escaped lightly and handles strictly, and
 * over_https upgrades plain http except on loopback hosts. Every page comes through get_page_text,
 * with one size limit and a pair of error prefixes.
 */
#include "youtube/live_chat.h"

#include <array>
#include <utility>

#include "common/json_record.h"
#include "common/text.h"
#include "http/url_text.h"
#include "youtube/json_path.h"
#include "youtube/page_scan.h"

namespace tarvo {

namespace {

// Searched in this order; the first kind present in the object decides.
constexpr std::array<std::string_view, 4> kContinuationKinds = {
    "invalidationContinuationData",
    "timedContinuationData",
    "reloadContinuationData",
    "liveChatReplayContinuationData",
};

constexpr std::string_view kVideoIdMarker = "\"videoId\":\"";
constexpr std::string_view kApiKeyMarker = "\"INNERTUBE_API_KEY\":\"";
constexpr std::string_view kClientVersionMarker = "\"INNERTUBE_CONTEXT_CLIENT_VERSION\":\"";

bool is_id_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Writes "%" and two uppercase hex digits, for example byte 0x20 gives "%20".
void append_escaped_byte(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

// A typed address keeps its own escapes and delimiters; only what can never
// stand in an address is escaped.
std::string escape_typed_address(std::string_view address) {
    std::string out;
    out.reserve(address.size());
    for (char c : address) {
        unsigned char byte = static_cast<unsigned char>(c);
        // Escapes space, control bytes, DEL and each byte of a multi-byte UTF-8 character one by
        // one. Every other byte, including "%", "?" and "#", is kept.
        if (byte <= 0x20 || byte >= 0x7F) append_escaped_byte(out, byte);
        else out += c;
    }
    return out;
}

// One path segment: every byte but the unreserved ones and "@" is escaped, so a
// "/", "?" or "#" in a handle cannot reach another path or the query.
std::string escape_path_segment(std::string_view segment) {
    std::string out;
    while (true) {
        // Splits at each "@" and encodes only the pieces between, so every "@" survives. The loop
        // ends with the piece after the last one.
        std::size_t at = segment.find('@');
        out += percent_encode_component(segment.substr(0, at));
        if (at == std::string_view::npos) return out;
        out += '@';
        segment.remove_prefix(at + 1);
    }
}

// A typed plain http address is fetched over https on the same host, so no
// request leaves this machine in the clear; a loopback host (a test's fake
// server) keeps http.
std::string over_https(std::string address) {
    // Only the scheme changes; host, path and query stay as typed. An address that fails to parse
    // is upgraded too, since keeping http needs a parsed loopback host.
    if (!address.starts_with("http://")) return address;
    Result<UrlParts> parts = parse_url(address);
    if (parts && is_loopback_host(parts->host)) return address;
    return "https://" + address.substr(std::string_view("http://").size());
}

std::string strip_live_suffixes(std::string_view address) {
    while (address.ends_with('/')) address.remove_suffix(1);
    while (address.ends_with("/live")) address.remove_suffix(5);
    return std::string(address);
}

// The body of a GET with the page language, decoded by its charset. A request
// that got no answer and an answer whose body broke off fail apart.
Result<std::string> get_page_text(HttpClient& client, const std::string& url, std::string_view request_failed,
                                  std::string_view body_unreadable) {
    HttpRequest request = HttpRequest::get(url);
    request.headers.push_back({"Accept-Language", "en-US,en"});
    request.max_body_bytes = kPageMaxBodyBytes;
    HttpFailureStage stage = HttpFailureStage::exchange;
    Result<HttpResponse> response = client.send(request, &stage);
    if (!response) {
        // Choosing the prefix by stage lets the caller tell an unreachable page from a truncated
        // one.
        std::string_view prefix = stage == HttpFailureStage::exchange ? request_failed : body_unreadable;
        return make_error(std::string(prefix) + response.error());
    }
    return response->text();
}

}  // namespace

HttpClientOptions youtube_client_options() {
    HttpClientOptions options;
    options.user_agent = std::string(kYoutubeUserAgent);
    return options;
}

std::optional<Continuation> parse_continuation(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    for (std::string_view kind : kContinuationKinds) {
        auto entry = object.find(kind);
        if (entry == object.end()) continue;
        // A kind that is present but malformed gives none; later kinds are not tried.
        if (!entry->is_object()) return std::nullopt;
        auto token = entry->find("continuation");
        if (token == entry->end() || !token->is_string()) return std::nullopt;
        Continuation continuation{token->get<std::string>()};
        if (auto timeout = entry->find("timeoutMs"); timeout != entry->end()) {
            Result<std::uint64_t> value = json_read_u64(*timeout);
            // A timeoutMs that is not a whole number of at least 0 keeps the default 3000 instead
            // of failing.
            if (value) continuation.timeout_ms = *value;
        }
        return continuation;
    }
    return std::nullopt;
}

bool looks_like_video_id(std::string_view source) {
    if (source.size() != 11) return false;
    for (char c : source) {
        if (!is_id_byte(c)) return false;
    }
    return true;
}

std::string channel_live_url(std::string_view source, std::string_view origin) {
    std::string base(origin);
    // A typed address keeps its own host; origin is used only for handles and channel ids.
    if (source.starts_with("http://") || source.starts_with("https://")) {
        return over_https(escape_typed_address(strip_live_suffixes(source) + "/live"));
    }
    if (source.starts_with("@")) return base + "/" + escape_path_segment(source) + "/live";
    // Text of at least 21 bytes starting with "UC" is taken as a channel id; anything else, such
    // as "name", becomes "/@name".
    if (source.size() >= 21 && source.starts_with("UC")) return base + "/channel/" + escape_path_segment(source) + "/live";
    return base + "/@" + escape_path_segment(source) + "/live";
}

Result<LiveChat> open_live_chat(std::shared_ptr<HttpClient> client, std::string_view typed, std::string_view origin) {
    std::string_view source = trim_white_space(typed);
    if (source.empty()) return make_error("no channel or video given");

    std::string video_id;
    // The query value is used as given, without looks_like_video_id. "…/watch?v=abc&t=5" gives
    // "abc", and "v=" gives an empty id.
    if (std::optional<std::string> from_query = query_value(source, "v")) {
        video_id = std::move(*from_query);
    } else if (looks_like_video_id(source)) {
        video_id = std::string(source);
    } else {
        std::string url = channel_live_url(source, origin);
        Result<std::string> page = get_page_text(*client, url, url + " failed: ", url + " body unreadable: ");
        if (!page) return make_error(page.error());
        // The canonical watch link is preferred; the first "videoId" anywhere on the page is the
        // fallback.
        std::string canonical_marker = "<link rel=\"canonical\" href=\"" + std::string(origin) + "/watch?v=";
        std::optional<std::string> found = text_between(*page, canonical_marker, "\"");
        if (!found) found = text_between(*page, kVideoIdMarker, "\"");
        if (!found) return make_error(std::string(source) + " does not seem to be live right now");
        video_id = std::move(*found);
    }

    // Escaped here because the id may come unchecked from a typed query value.
    std::string chat_url = std::string(origin) + "/live_chat?v=" + percent_encode_component(video_id);
    Result<std::string> page =
        get_page_text(*client, chat_url, "live_chat request failed: ", "live_chat body unreadable: ");
    if (!page) return make_error(page.error());

    std::optional<std::string> api_key = text_between(*page, kApiKeyMarker, "\"");
    if (!api_key) return make_error("no INNERTUBE_API_KEY on the chat page \u2014 is the stream live?");
    // A missing client version is not an error; kDefaultClientVersion is sent instead.
    std::string client_version =
        text_between(*page, kClientVersionMarker, "\"").value_or(std::string(kDefaultClientVersion));

    std::optional<nlohmann::json> initial_data = extract_initial_data(*page);
    if (!initial_data) return make_error("no ytInitialData on the chat page");

    std::optional<Continuation> first;
    const nlohmann::json* continuations = value_at(*initial_data, {"contents", "liveChatRenderer", "continuations"});
    if (continuations != nullptr && continuations->is_array() && !continuations->empty()) {
        first = parse_continuation(continuations->front());
    }
    if (!first) return make_error("no chat continuation token \u2014 chat may be disabled for this stream");

    return LiveChat{std::move(video_id), std::move(*api_key), std::move(client_version), std::move(first->token),
                    std::move(client), std::string(origin)};
}

}  // namespace tarvo
