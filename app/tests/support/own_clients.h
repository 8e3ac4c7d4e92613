// Game client discovery limited to the fake games this test process started:
// other tests may run fakes at the same time.
#pragma once

#include <vector>

#include "common/result.h"
#include "mem/mod/game_client.h"

namespace tarvo::test {

// The processes whose parent is this process.
std::vector<ProcessEntry> own_children();

// find_game_clients over own_children().
Result<std::vector<GameClient>> find_own_clients();

}  // namespace tarvo::test
