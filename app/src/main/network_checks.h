// The reports of the network check commands "--meta" and "--w3c"; the
// commands themselves (run_meta_probe, run_w3c_probe) are declared with the
// others in main/commands.h. Each report line is written and flushed as its
// step ends, so a slow service shows how far the check got.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace tarvo {

// Fetches the update feed from `base` on a new client and reports it on
// `out`; a document that failed also gives its "meta: " line on `errors`.
void diag_meta(std::string_view base, std::ostream& out, std::ostream& errors);

// Asks the ladder at `api_base` about one player (and the head-to-head record
// against the opponent when one is given) on a new client with the ladder
// settings from the environment, and reports each answer on `out`.
void diag_w3c(std::string_view api_base, const std::string& battle_tag, const std::optional<std::string>& opponent,
              std::ostream& out);

}  // namespace tarvo
