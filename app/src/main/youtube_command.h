// The "--youtube" check: resolves a live chat and polls it three times,
// printing each step as it finishes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "http/http_client.h"
#include "platform/wait_clock.h"
#include "youtube/live_chat.h"

namespace tarvo {

// Receives one report line without its line end.
using ReportLine = std::function<void(std::string_view)>;

// The check over a given client, origin and clock; `print` gets each line.
void diag_youtube(const std::string& source, std::shared_ptr<HttpClient> client, std::string_view origin,
                  WaitClock& clock, const ReportLine& print);

}  // namespace tarvo
