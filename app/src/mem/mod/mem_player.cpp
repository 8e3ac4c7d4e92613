/*
 * Renders a MemPlayer as a single debug record line naming all eight fields in declaration order,
 * each through DebugRecord's field formatting.
 */
#include "mem/mod/mem_player.h"

#include "common/debug_form.h"

namespace tarvo {

std::string debug_form(const MemPlayer& player) {
    return DebugRecord("MemPlayer")
        .field("name", player.name)
        .field("race", player.race)
        .field("color", player.color)
        .field("team", player.team)
        .field("slot_state", player.slot_state)
        .field("is_ai", player.is_ai)
        .field("picked_random", player.picked_random)
        .field("addr", player.addr)
        .text();
}

}  // namespace tarvo
