// Scraping YouTube's pages as text: a query value of an address, the value
// after a marker, and the initial-data document that the chat page embeds in
// its script. Pages come from outside: every scan is one forward pass and
// reads only what is there.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace tarvo {

// The value of the first query piece "name=value" after the first "?", up to
// a "#"; the name is compared byte for byte. None without "?" or such a piece.
std::optional<std::string> query_value(std::string_view text, std::string_view name);

// What follows the first occurrence of `marker`, up to the first `terminator`
// after it; none when either is missing.
std::optional<std::string> text_between(std::string_view page, std::string_view marker, std::string_view terminator);

// Where the JSON object that opens at page[start] ends: the index of its
// closing brace, found by nesting depth with "{" and "}" inside strings (and
// escaped quotes) skipped; none when the page ends first.
std::optional<std::size_t> object_end(std::string_view page, std::size_t start);

// The initial-data document after the first of its four markers whose first
// occurrence is followed by a JSON object that parses; none when no marker
// gives one.
std::optional<nlohmann::json> extract_initial_data(std::string_view page);

// YouTube's documents as the site writes them: repeated keys are allowed (the
// later one wins) and nesting may run deep.
Result<nlohmann::json> parse_youtube_json(std::string_view text);

}  // namespace tarvo
