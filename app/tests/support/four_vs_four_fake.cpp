/*
 * Starts the benchmarks' fake game process. It writes the 4v4 unit world into the fake and, when
 * other_bytes is not zero, allocates that much more memory and fills it from a 1 MiB game-like
 * pattern. Only then does it open the fake as a game client, so the client sees the world and the
 * filler from the start. Any failure throws, so no fake is returned without a client.
 */
#include "four_vs_four_fake.h"

#include <span>
#include <stdexcept>
#include <vector>

#include "support/army_scenarios.h"
#include "support/bench_memory.h"

namespace tarvo::test {

std::unique_ptr<FourVsFourFake> start_four_vs_four_fake(std::size_t other_bytes) {
    auto fake = std::make_unique<FourVsFourFake>();
    fake->world = four_vs_four_world();
    fake->place = fake_game_place(fake->game);
    fake->built = build_unit_world(fake->world, fake->place);
    write_world(fake->game, fake->built);
    if (other_bytes > 0) {
        constexpr std::size_t kPatternBytes = std::size_t{1} << 20;
        const std::vector<std::uint32_t> words = game_like_words(kPatternBytes);
        // Views the 2^20 bytes of the uint32 pattern words as raw bytes for fill_with_pattern.
        const std::span<const std::uint8_t> pattern(reinterpret_cast<const std::uint8_t*>(words.data()), kPatternBytes);
        fake->other_base = fake->game.allocate(other_bytes);
        fake->other_bytes = other_bytes;
        if (!fill_with_pattern(fake->game.pid(), fake->other_base, other_bytes, pattern)) {
            throw std::runtime_error("cannot fill the fake's memory");
        }
    }
    auto opened = open_game_client(fake->game.pid());
    if (!opened) throw std::runtime_error("cannot open the fake game: " + opened.error());
    fake->client = std::move(opened).value();
    return fake;
}

}  // namespace tarvo::test
