// Turning what the user typed (a channel id, an @handle, a video id or an
// address) into the live chat of the stream: reads the channel's live page
// when needed and the chat page, and scrapes the web API key, the client
// version and the first continuation token from them. No login, no cookie.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "http/http_client.h"

namespace tarvo {

// YouTube's web origin, fixed by the build: scheme and host, no trailing slash.
inline constexpr std::string_view YOUTUBE_BASE = TARVO_YOUTUBE_BASE;

// The browser the requests present themselves as; the chat pages are made
// for browsers.
inline constexpr std::string_view kYoutubeUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/122.0.0.0 Safari/537.36";

// The client for every YouTube request: that User-Agent and the client's own
// time limits.
HttpClientOptions youtube_client_options();

// The longest body a channel or chat page may have, unpacked: a chat page
// with its initial data is 1 to 2 MB.
inline constexpr std::size_t kPageMaxBodyBytes = std::size_t{16} << 20;

// Sent when the chat page names no client version.
inline constexpr std::string_view kDefaultClientVersion = "2.20240304.00.00";

struct LiveChat {
    std::string video_id;  // as found, not escaped
    std::string api_key;
    std::string client_version;
    // The token of the next poll; each successful poll replaces it.
    std::string continuation;
    std::shared_ptr<HttpClient> client;
    // Where the polls go: YOUTUBE_BASE, or a loopback server in tests.
    std::string origin;
};

// A continuation object of the live-chat API: the token and the wait it asks
// for (3000 when it names none that is a whole number of at least 0).
struct Continuation {
    std::string token;
    std::uint64_t timeout_ms = 3000;
};

// The first continuation kind present decides; none when it is not an object
// or has no string "continuation".
std::optional<Continuation> parse_continuation(const nlohmann::json& object);

// Exactly 11 bytes of ASCII letters, digits, "-" and "_".
bool looks_like_video_id(std::string_view source);

// The page of the channel's current live stream. A typed address keeps its
// text with only blanks, control characters and non-ASCII bytes escaped, and
// a plain http one becomes https (but for a loopback host); a handle or
// channel id goes in as one escaped path segment ("@" kept).
std::string channel_live_url(std::string_view source, std::string_view origin = YOUTUBE_BASE);

// Resolves the source to a live chat; the error is one English sentence.
Result<LiveChat> open_live_chat(std::shared_ptr<HttpClient> client, std::string_view source,
                                std::string_view origin = YOUTUBE_BASE);

}  // namespace tarvo
