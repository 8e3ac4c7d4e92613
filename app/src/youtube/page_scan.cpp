/*
 * Scans page text by plain string search. query_value and text_between cut values out of addresses
 * and pages. extract_initial_data finds the embedded initial-data object by trying each marker,
 * measuring the object with object_end and parsing it with parse_youtube_json. object_end only
 * counts braces, so that parse is what confirms the cut-out text is JSON.
 */
#include "youtube/page_scan.h"

#include <array>

#include "common/json_reader.h"

namespace tarvo {

namespace {

// The site's documents nest a few dozen levels; this only stops a hostile page.
constexpr std::size_t kMaxJsonDepth = 512;

// The last two markers are tails of the first two, so they also match pages that use another
// prefix.
constexpr std::array<std::string_view, 4> kInitialDataMarkers = {
    "window[\"ytInitialData\"] = ",
    "var ytInitialData = ",
    "ytInitialData = ",
    "ytInitialData\"] = ",
};

}  // namespace

std::optional<std::string> query_value(std::string_view text, std::string_view name) {
    std::size_t question = text.find('?');
    if (question == std::string_view::npos) return std::nullopt;
    std::string_view query = text.substr(question + 1);
    while (true) {
        std::size_t amp = query.find('&');
        std::string_view piece = query.substr(0, amp);
        std::size_t equals = piece.find('=');
        // The whole key must equal name: with name "v", the pieces "vv=1" and a bare "v" are
        // skipped. The value is not percent-decoded.
        if (equals != std::string_view::npos && piece.substr(0, equals) == name) {
            std::string_view value = piece.substr(equals + 1);
            return std::string(value.substr(0, value.find('#')));
        }
        if (amp == std::string_view::npos) return std::nullopt;
        query.remove_prefix(amp + 1);
    }
}

std::optional<std::string> text_between(std::string_view page, std::string_view marker, std::string_view terminator) {
    std::size_t at = page.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t start = at + marker.size();
    std::size_t end = page.find(terminator, start);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(page.substr(start, end - start));
}

std::optional<std::size_t> object_end(std::string_view page, std::size_t start) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = start; i < page.size(); ++i) {
        char c = page[i];
        if (in_string) {
            // Skipping the byte after a backslash keeps an escaped quote from ending the string,
            // so in "a\"}" the brace stays inside it.
            if (c == '\\') ++i;  // the escaped byte is ordinary
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (depth == 0) return std::nullopt;  // start was not on a "{"
            if (--depth == 0) return i;
        }
    }
    return std::nullopt;
}

std::optional<nlohmann::json> extract_initial_data(std::string_view page) {
    for (std::string_view marker : kInitialDataMarkers) {
        std::size_t at = page.find(marker);
        if (at == std::string_view::npos) continue;
        std::size_t start = at + marker.size();
        // Only the first occurrence of each marker is tried, and it must be followed directly by
        // "{".
        if (start >= page.size() || page[start] != '{') continue;
        std::optional<std::size_t> end = object_end(page, start);
        if (!end) continue;
        // The cut-out spans the start brace through the closing one; text that fails to parse
        // moves on to the next marker.
        Result<nlohmann::json> document = parse_youtube_json(page.substr(start, *end - start + 1));
        if (document) return std::move(document).value();
    }
    return std::nullopt;
}

Result<nlohmann::json> parse_youtube_json(std::string_view text) {
    StrictJsonOptions options;
    options.max_depth = kMaxJsonDepth;
    options.allow_duplicate_keys = true;
    return parse_json_strict(text, options);
}

}  // namespace tarvo
