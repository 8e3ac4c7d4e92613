// The parameters of the media routes, taken from the percent-decoded path.
// A rejected parameter is answered 400 with the error text as body, before
// the handler runs and before any lock is taken.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tarvo {

struct KindIndex {
    std::string kind;
    std::uint64_t index = 0;
};

// An unsigned 64-bit decimal number: ASCII digits with one optional leading
// "+", nothing else, no overflow. The error names the text and the type u64.
Result<std::uint64_t> parse_index_path(std::string_view index);

// The sound route's kind (any valid UTF-8 text) and index.
Result<KindIndex> parse_kind_index_path(std::string_view kind, std::string_view index);

// A text parameter: any valid UTF-8 text.
Result<std::string> parse_text_path(std::string_view text);

}  // namespace tarvo
