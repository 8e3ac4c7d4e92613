// The listening socket of one overlay server, bound alone: no SO_REUSEPORT,
// so a port that another socket holds fails instead of sharing connections.
#pragma once

#include <cstdint>
#include <string>

#include "common/result.h"

namespace tarvo {

// Resolves `host` with the port and binds a listener on the first address
// that takes it. The error is the resolver's text, the last bind's text, or
// "could not resolve to any address". The caller owns the descriptor.
Result<int> bind_listener(const std::string& host, std::uint16_t port);

}  // namespace tarvo
