// A strict JSON reader for documents from outside (stored presets, the ladder
// service, the update feed). Unlike a plain DOM parse it refuses duplicate keys,
// a leading byte-order mark, trailing text and nesting beyond a limit, and it
// keeps integers and floats apart (5, 5.0 and 5e0 stay distinguishable).
#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace tarvo {

struct StrictJsonOptions {
    // Containers nested deeper than this reject the text (the top level is depth 1).
    std::size_t max_depth = 64;
    bool allow_duplicate_keys = false;
};

Result<nlohmann::json> parse_json_strict(std::string_view text, StrictJsonOptions options = {});

}  // namespace tarvo
