// A 4v4 on W3Champions as the overlay data route sees it at its fullest:
// the shared state behind the overlay benchmarks and the end-to-end page test.
#pragma once

#include <cstdint>

#include "overlay_http/overlay_handler_state.h"

namespace tarvo::test {

// Observed through the observer shared memory (its slots give the rows, the
// memory reader's lineup their armies), with the ratings of the ongoing
// match, ladder statistics of all eight, the history statistics, the last
// finished game, a full chat buffer and three presets of all elements, the
// one served (on `port`) being the last. The user is the first player.
OverlayHandlerState four_v_four_state(std::uint16_t port);

}  // namespace tarvo::test
