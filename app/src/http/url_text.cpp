/*
 * Reads URLs with libcurl's URL API into a lower-case scheme and host and a port that is always
 * filled in. It tells loopback hosts apart by name or by dotted quad, and it percent-encodes one
 * component with curl_easy_escape. Each string that libcurl returns is copied into a std::string
 * and freed with curl_free.
 */
#include "http/url_text.h"

#include <climits>
#include <memory>

#include <curl/curl.h>

#include "common/text.h"

namespace tarvo {

namespace {

struct UrlHandleFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// One part of a parsed URL, or empty when the URL has none.
std::string url_part(CURLU* url, CURLUPart part, unsigned flags) {
    char* text = nullptr;
    // A failed lookup and a missing part both give an empty string.
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return {};
    std::string value(text);
    curl_free(text);
    return value;
}

}  // namespace

Result<UrlParts> parse_url(const std::string& url) {
    std::unique_ptr<CURLU, UrlHandleFree> handle(curl_url());
    if (!handle) return make_error("out of memory while reading an address");
    if (curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return make_error("not a valid address: " + url);
    }
    UrlParts parts;
    parts.scheme = ascii_lower(url_part(handle.get(), CURLUPART_SCHEME, 0));
    parts.host = ascii_lower(url_part(handle.get(), CURLUPART_HOST, 0));
    // CURLU_DEFAULT_PORT fills in the scheme's port when the URL names none, such as "443" for
    // https.
    parts.port = url_part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    // Brackets are dropped so that "[::1]" compares equal to "::1" in is_loopback_host.
    if (parts.host.size() >= 2 && parts.host.front() == '[' && parts.host.back() == ']') {
        parts.host = parts.host.substr(1, parts.host.size() - 2);
    }
    if (parts.scheme.empty() || parts.host.empty()) return make_error("not a valid address: " + url);
    return parts;
}

bool is_loopback_host(std::string_view host) {
    if (host == "localhost" || host == "::1") return true;
    // 127.x.y.z written as a dotted quad.
    if (!host.starts_with("127.")) return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.') {
            ++dots;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return dots == 3 && host.back() != '.';
}

std::string percent_encode_component(std::string_view text) {
    // curl_easy_escape takes an int length, so longer text gives an empty result, just as empty
    // text and a failed escape do.
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
    // Since libcurl 7.82 the escape needs no handle.
    char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    if (escaped == nullptr) return {};
    std::string out(escaped);
    curl_free(escaped);
    return out;
}

}  // namespace tarvo
