// The servers listen on the loopback address only, so every honest client
// names this machine in its Host header. A page elsewhere that reaches them
// through a rebound DNS name names its own host instead, and is refused.
#pragma once

#include <optional>
#include <string_view>

namespace tarvo {

// True when the Host value, without its port and ignoring ASCII case, is
// "127.0.0.1", "localhost" or "[::1]". An absent Host is not one of them.
bool is_loopback_host(std::optional<std::string_view> host);

}  // namespace tarvo
