// Serves the 4v4 test state through the real overlay server on a free
// loopback port, for the end-to-end page test: prints "port {n}" once the
// server runs, then serves until standard input closes.
//
// The rows come from the memory lineup, seen by an observer: the observer
// slots carry neither teams nor colours, and the lineup shows every army to
// an observing user. The served preset shows the match panel alone, at 20, 20
// (with every element at its default place, the panels would cover it).
// Run as "serve_four_v_four chat" it shows the chat element alone instead,
// with the relayed YouTube chat switched on and its newest message deleted.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "overlay_http/overlay_server.h"
#include "state/live_state.h"
#include "support/four_v_four.h"
#include "support/loopback_port.h"

int main(int argc, char** argv) {
    using namespace tarvo;
    const bool chat = argc > 1 && std::string_view(argv[1]) == "chat";
    OverlayHandlerState state = test::four_v_four_state(test::free_loopback_port());
    {
        auto live = state.live->lock();
        live->shm_snapshot.in_game = false;
        live->observer_tag = live->battle_tag;
        if (chat) append_youtube_chat(*live, {}, {live->chat_messages.back().id});
    }
    {
        auto settings = state.settings->lock();
        settings->chat_youtube_on = chat;
        settings->chat_icons = "color";
        for (auto& [id, element] : settings->presets.back().elements) {
            element.visible = id == (chat ? "chat" : "match_panel");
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
