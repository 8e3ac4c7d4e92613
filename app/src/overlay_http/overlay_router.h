// The routes of one overlay server.
#pragma once

#include <httplib.h>

#include "overlay_http/overlay_handler_state.h"

namespace tarvo {

// Registers, for GET (and so HEAD), in this order: "/overlay", "/overlay/data",
// "/overlay/image/{index}", "/overlay/icon/{id}", "/overlay/sound/{kind}/{index}".
// Other methods on these paths get 405 with an Allow header; other paths the
// framework's empty 404. Answers are never compressed and carry no
// cross-origin headers.
void add_overlay_routes(httplib::Server& server, const OverlayHandlerState& state);

}  // namespace tarvo
