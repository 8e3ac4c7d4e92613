// Standard reason phrases of HTTP status codes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

// "Not Found" for 404; none for a code without a standard phrase (such as 599).
std::optional<std::string_view> standard_reason_phrase(int status);

// "404 Not Found", or "599 <unknown status code>".
std::string status_with_reason(int status);

}  // namespace tarvo
