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

// The longest body a feed document may have, unpacked; both are kilobytes.
inline constexpr std::size_t kFeedMaxBodyBytes = std::size_t{4} << 20;

// Fetches both documents one after the other. A document whose answer has a
// status outside 200 to 299 (told by its head, the body is not waited for),
// or whose body cannot be read or is not the document, is absent and logged
// as one "meta: " line on `errors`; a request without any answer or that runs
// out of time (unreachable, time-out, also while the body comes) leaves it
// absent without a line. `base` is for tests.
MetaFeed fetch_meta(HttpClient& client, std::string_view base = META_BASE, std::ostream& errors = std::cerr);

}  // namespace tarvo
