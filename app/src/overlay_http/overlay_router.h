// The routes of one overlay server, apart from the connection: a request
// (method, percent-decoded path, Host) in, an answer out.
#pragma once

#include <optional>
#include <string_view>

#include "overlay_http/overlay_answer.h"
#include "overlay_http/overlay_handler_state.h"

namespace tarvo {

struct OverlayRequest {
    std::string_view method;
    std::string_view path;  // percent-decoded, without the query
    std::optional<std::string_view> host;
};

// A Host that does not name this machine gets an empty 403. Otherwise GET
// and HEAD are routed, in this order: "/overlay", "/overlay/data",
// "/overlay/image/{index}", "/overlay/icon/{id}", "/overlay/sound/{kind}/{index}".
// POST, PUT, PATCH, DELETE and OPTIONS on these paths get 405 with an Allow
// header; other paths an empty 404; other methods an empty 400. A handler that
// fails (a poisoned lock) ends only its request, with an empty 500 and one
// "overlay: request failed: " line on standard error. Answers carry no
// cross-origin headers and nothing is logged per request.
OverlayAnswer answer_overlay_request(const OverlayHandlerState& state, const OverlayRequest& request);

}  // namespace tarvo
