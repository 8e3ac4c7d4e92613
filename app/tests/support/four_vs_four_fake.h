// The benchmarks' game in a fake process: the 4v4 world of
// four_vs_four_world() beside further private memory mixed like game memory
// (game_like_words), as a real client holds 1 to 3 GiB of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "mem/mod/game_client.h"
#include "support/fake_game.h"
#include "support/unit_world.h"

namespace tarvo::test {

struct FourVsFourFake {
    FakeGame game;
    UnitWorld world;
    WorldPlace place;
    BuiltWorld built;
    GameClient client;  // the fake opened as a client
    std::uint64_t other_base = 0;
    std::size_t other_bytes = 0;
};

// Starts the fake with `other_bytes` of further memory (none: 0); throws
// std::runtime_error when the fake cannot be filled or opened.
std::unique_ptr<FourVsFourFake> start_four_vs_four_fake(std::size_t other_bytes);

}  // namespace tarvo::test
