// A strict JSON reader for documents from outside (stored presets, the ladder
// service, the update feed). Unlike a plain DOM parse it refuses duplicate keys,
// a leading byte-order mark, trailing text and nesting beyond a limit, and it
// keeps integers and floats apart (5, 5.0 and 5e0 stay distinguishable).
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

struct StrictJsonOptions {
    // Containers nested deeper than this reject the text (the top level is depth 1).
    std::size_t max_depth = 64;
    bool allow_duplicate_keys = false;
    // When set, decides instead of allow_duplicate_keys, per object (given its
    // path), whether a repeated key is allowed; the later value then replaces
    // the earlier one.
    std::function<bool(const JsonPath& object_path)> duplicate_keys_allowed_at;
};

Result<nlohmann::json> parse_json_strict(std::string_view text, StrictJsonOptions options = {});

}  // namespace tarvo
