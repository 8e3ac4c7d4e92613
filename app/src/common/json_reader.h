// A strict JSON reader for documents from outside (stored presets, the ladder
// service, the update feed, YouTube). Unlike a plain DOM parse it refuses
// duplicate keys, a leading byte-order mark, trailing text, nesting beyond a
// limit and more values than a budget, and it keeps integers and floats apart
// (5, 5.0 and 5e0 stay distinguishable).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace tarvo {

// The member keys and array indexes that lead from the top level to a value.
using JsonPathStep = std::variant<std::string, std::size_t>;
using JsonPath = std::vector<JsonPathStep>;

// The default budget of values. A value costs the tree up to about 160 bytes
// (an empty object under a key of its own) while its text can be 3 bytes
// ("{},"), so the budget, not the text's length, bounds the tree: 40 MB at
// most. Honest documents hold far fewer: a 2 MB chat page about 100,000
// values, a 2,000-message chat answer about 38,000, a 100-match ladder page
// under 10,000.
inline constexpr std::size_t kMaxJsonValues = 250'000;

struct StrictJsonOptions {
    // Containers nested deeper than this reject the text (the top level is depth 1).
    std::size_t max_depth = 64;
    // More values than this (every scalar, object and array counts one)
    // reject the text, before the tree grows past them.
    std::size_t max_values = kMaxJsonValues;
    bool allow_duplicate_keys = false;
    // When set, decides instead of allow_duplicate_keys, per object (given its
    // path), whether a repeated key is allowed; the later value then replaces
    // the earlier one.
    std::function<bool(const JsonPath& object_path)> duplicate_keys_allowed_at;
};

Result<nlohmann::json> parse_json_strict(std::string_view text, StrictJsonOptions options = {});

}  // namespace tarvo
