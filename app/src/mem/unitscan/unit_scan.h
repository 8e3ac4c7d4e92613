// --unitscan: checks, link by link, the chain of game-memory layouts that the
// live unit reader rests on, and says for each link whether it sits where the
// reader expects it ("documented") or where it moved.
//
// Memory read: every client's private memory (the registry marker search on
// the scan workers), the registry and instance lists, up to 2304 bytes of
// every unit object, the game image twice. Waits: 2 s and 1.5 s per client
// (the game clock section). No files.
// Sample lines:
//   === client 1 : pid 4242 base 0x140000000 version 1.36.2.21179 ===
//   lineup  : 2 slots, colours [0, 1], you = "Alice#1234" (colour 0)
//   marker  : 7 hit(s) in 41.2ms
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mem/mod/game_client.h"
#include "mem/mod/mem_player.h"
#include "mem/unitscan/probe_context.h"

namespace tarvo {

std::string cli_unitscan(const ProbeContext& context);

// Appends the walk of one client: sections 1, 2, 3 and 6.
void walk_unit_registry(std::string& report, const ProbeContext& context, const GameClient& client,
                        const std::vector<MemPlayer>& lineup, std::optional<std::uint32_t> human_colour);

}  // namespace tarvo
