// Serves the 4v4 test state through the real overlay server on a free
// loopback port, for the end-to-end page test: prints "port {n}" once the
// server runs, then serves until standard input closes.
//
// The rows come from the memory lineup, seen by an observer: the observer
// slots carry neither teams nor colours, and the lineup shows every army to
// an observing user. The served preset shows the match panel alone, at 20, 20
// (with every element at its default place, the panels would cover it).
#include <cstdio>
#include <iostream>
#include <string>

#include "overlay_http/overlay_server.h"
#include "support/four_v_four.h"
#include "support/loopback_port.h"

int main() {
    using namespace tarvo;
    OverlayHandlerState state = test::four_v_four_state(test::free_loopback_port());
    {
        auto live = state.live->lock();
        live->shm_snapshot.in_game = false;
        live->observer_tag = live->battle_tag;
    }
    {
        auto settings = state.settings->lock();
        for (auto& [id, element] : settings->presets.back().elements) {
            element.visible = id == "match_panel";
            element.x = 20;
            element.y = 20;
        }
    }
    OverlayServerHandle server = start_overlay_server_task("127.0.0.1", state);
    std::printf("port %u\n", static_cast<unsigned>(state.port));
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
    }
    server.abort();
    return 0;
}
