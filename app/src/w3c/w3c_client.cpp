/*
 * Builds the ladder configuration from the environment and runs the ladder GET requests. Each
 * fetch builds a path with percent-encoded names and passes it to w3c_get_text. That function adds
 * the API key, keeps redirects on the same host, caps the body, and turns any failure or blank
 * body into none. The text then goes to the matching parser from w3c_records. A fetch gives none,
 * or an empty list, when either the request or the parse fails.
 */
#include "w3c/w3c_client.h"

#include <algorithm>
#include <cstdlib>

#include "common/text.h"
#include "common/utf8.h"
#include "http/url_text.h"

namespace tarvo {

namespace {

// Unset variables and values that are not valid UTF-8 both give none, so callers treat them alike.
std::optional<std::string> environment_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

}  // namespace

std::uint32_t parse_gateway(std::optional<std::string_view> text) {
    constexpr std::uint32_t kDefault = 20;
    if (!text) return kDefault;
    std::string_view digits = *text;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return kDefault;
    std::uint64_t value = 0;
    // The limit is checked after every digit, so value stays at most 4294967295 before the next
    // multiply and cannot wrap. "4294967296" gives 20 at its last digit, "+0020" gives 20, and
    // "1x" gives the default 20.
    for (char c : digits) {
        if (c < '0' || c > '9') return kDefault;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFFFFFFu) return kDefault;
    }
    return static_cast<std::uint32_t>(value);
}

W3cConfig w3c_config_from_env(std::shared_ptr<HttpClient> client) {
    W3cConfig config;
    config.api_key = environment_text("TARVO_W3C_API_KEY").value_or("");
    std::optional<std::string> gateway = environment_text("TARVO_W3C_GATEWAY");
    // A gateway variable that is unset or not UTF-8 is passed on as no text, which gives 20.
    config.gateway = parse_gateway(gateway ? std::optional<std::string_view>(*gateway) : std::nullopt);
    config.client = std::move(client);
    return config;
}

std::optional<std::string> w3c_get_text(const W3cConfig& config, std::string_view path) {
    // Without a client nothing can be sent, so the result is none.
    if (!config.client) return std::nullopt;
    HttpRequest request = HttpRequest::get(config.api_base + std::string(path));
    request.headers.push_back({"X-Api-Key", config.api_key});
    // The key must never reach another host.
    request.redirects = RedirectRule::same_host;
    request.max_body_bytes = kLadderMaxBodyBytes;
    // Only the status of an error answer counts: its body is not waited for.
    request.read_error_body = false;
    // A key holding a line break is refused by the client before anything is sent.
    Result<HttpResponse> response = config.client->send(request);
    if (!response) return std::nullopt;
    if (response->status < 200 || response->status > 299) return std::nullopt;
    std::string text = response->text();
    // Empty, or only Unicode white space.
    if (trim_white_space(text).empty()) return std::nullopt;
    return text;
}

std::optional<std::uint32_t> fetch_current_season(const W3cConfig& config) {
    std::optional<std::string> text = w3c_get_text(config, "/ladder/seasons");
    if (!text) return std::nullopt;
    Result<std::vector<Season>> seasons = parse_seasons_json(*text);
    if (!seasons || seasons->empty()) return std::nullopt;
    // The list may come in any order; the largest id is taken, e.g. ids 7, 9, 8 give 9. The list
    // is known to be non-empty here.
    return std::max_element(seasons->begin(), seasons->end(),
                            [](const Season& a, const Season& b) { return a.id < b.id; })
        ->id;
}

std::vector<GameModeStats> fetch_game_mode_stats(const W3cConfig& config, std::string_view battle_tag,
                                                 std::uint32_t season) {
    std::string path = "/players/" + percent_encode_component(battle_tag) +
                       "/game-mode-stats?gateWay=" + std::to_string(config.gateway) +
                       "&season=" + std::to_string(season);
    std::optional<std::string> text = w3c_get_text(config, path);
    // An empty list stands both for a failed request or parse and for a player without rows;
    // callers cannot tell them apart.
    if (!text) return {};
    Result<std::vector<GameModeStats>> stats = parse_game_mode_stats_json(*text);
    if (!stats) return {};
    return std::move(*stats);
}

std::optional<Match> fetch_ongoing_match(const W3cConfig& config, std::string_view battle_tag) {
    std::optional<std::string> text = w3c_get_text(config, "/matches/ongoing/" + percent_encode_component(battle_tag));
    if (!text) return std::nullopt;
    Result<Match> match = parse_match_json(*text);
    if (!match) return std::nullopt;
    return std::move(*match);
}

std::optional<MatchSearch> fetch_match_history(const W3cConfig& config, std::string_view player,
                                               std::optional<std::string_view> opponent, std::uint32_t season,
                                               std::uint32_t page_size) {
    std::string path = "/matches/search?playerId=" + percent_encode_component(player) +
                       "&gateway=" + std::to_string(config.gateway) + "&season=" + std::to_string(season) +
                       "&offset=0&pageSize=" + std::to_string(page_size);
    // The opponent is added only when given, so without one the page holds the player's matches
    // against anyone.
    if (opponent) path += "&opponentId=" + percent_encode_component(*opponent);
    std::optional<std::string> text = w3c_get_text(config, path);
    if (!text) return std::nullopt;
    Result<MatchSearch> search = parse_match_search_json(*text);
    if (!search) return std::nullopt;
    return std::move(*search);
}

}  // namespace tarvo
