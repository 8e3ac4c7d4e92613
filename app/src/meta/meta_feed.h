// Fetching the update feed: "info.json" and "changelog.json" under the update
// server's base address.
#pragma once

#include <iostream>
#include <string_view>

#include "http/http_client.h"
#include "meta/meta_records.h"

namespace tarvo {

// The update server, fixed by the build: https, no trailing slash.
inline constexpr std::string_view META_BASE = TARVO_META_BASE;

// Fetches both documents one after the other. A document whose answer has a
// status outside 200 to 299, or whose body is not the document, is absent and
// logged as one "meta: " line on `errors`; a request without any answer
// (unreachable, time-out) leaves it absent without a line. `base` is for tests.
MetaFeed fetch_meta(HttpClient& client, std::string_view base = META_BASE, std::ostream& errors = std::cerr);

}  // namespace tarvo
