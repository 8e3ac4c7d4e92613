// The W3Champions ladder requests. Every failure (transport, time-out, status
// outside 200 to 299, empty or unreadable body) gives no data and prints
// nothing; the API key is never written anywhere.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/http_client.h"
#include "w3c/w3c_records.h"

namespace tarvo {

// Fixed by the build; never read from the environment.
inline constexpr std::string_view W3C_API_BASE = TARVO_W3C_API_BASE;

// The longest body a ladder answer may have, unpacked. Its largest answer, a
// search page of 100 matches, is about 90 KB.
inline constexpr std::size_t kLadderMaxBodyBytes = std::size_t{4} << 20;

struct W3cConfig {
    // The address every request path is appended to: W3C_API_BASE, or a
    // loopback server in tests.
    std::string api_base{W3C_API_BASE};
    // Sent as "X-Api-Key" on every request, also when empty.
    std::string api_key;
    std::shared_ptr<HttpClient> client;
    std::uint32_t gateway = 20;
};

// Reads TARVO_W3C_API_KEY (as set, empty when unset or not UTF-8) and
// TARVO_W3C_GATEWAY (see parse_gateway).
W3cConfig w3c_config_from_env(std::shared_ptr<HttpClient> client);

// One optional "+" and one or more digits, at most 4294967295; anything else,
// and no text at all, gives 20.
std::uint32_t parse_gateway(std::optional<std::string_view> text);

// The body text of a successful GET of api_base + path, or none.
std::optional<std::string> w3c_get_text(const W3cConfig& config, std::string_view path);

// The largest season id of the season list.
std::optional<std::uint32_t> fetch_current_season(const W3cConfig& config);
std::vector<GameModeStats> fetch_game_mode_stats(const W3cConfig& config, std::string_view battle_tag,
                                                 std::uint32_t season);
std::optional<Match> fetch_ongoing_match(const W3cConfig& config, std::string_view battle_tag);
// The first page (offset 0) of the player's matches, against the opponent when one is given.
std::optional<MatchSearch> fetch_match_history(const W3cConfig& config, std::string_view player,
                                               std::optional<std::string_view> opponent, std::uint32_t season,
                                               std::uint32_t page_size);

}  // namespace tarvo
