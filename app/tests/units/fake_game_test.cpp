// The unit reader against a real process: the fake game holding a 4v4 army.
#include <gtest/gtest.h>

#include "mem/mod/game_client.h"
#include "mem/units/unit_layout.h"
#include "reader_fixture.h"
#include "support/army_scenarios.h"
#include "support/fake_game.h"
#include "support/unit_clock.h"
#include "support/unit_world.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using test::army_of;

// Writes a four-versus-four world into a running child process and reads it through a real game
// client rather than an in-memory image.
TEST(UnitsInFakeGame, FourVersusFourArmiesAreRead) {
    test::FakeGame game;
    test::UnitWorld world = test::four_vs_four_world();
    test::WorldPlace place = test::fake_game_place(game);
    test::BuiltWorld built = test::build_unit_world(world, place);
    test::write_world(game, built);

    auto client = open_game_client(game.pid());
    ASSERT_TRUE(client) << client.error();
    // The manual clock does not move during the search, so the registry search logs its time as
    // 0ns.
    test::ManualClock clock;
    UnitReaderState state;
    state.clock = &clock;
    std::vector<std::string> lines;
    state.log = [&](std::string_view line) { lines.emplace_back(line); };

    auto armies = discover_unit_layout(state, *client, built.lineup);
    // A first discovery logs each step once, in this order. Player nodes are found for all eight
    // players.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "mem: object registry found in 0ns, 5 entries\n");
    EXPECT_EQ(lines[1], "mem: unit layout for build 0x5f3a1b2c — registry 0x3ed, type id at +0x70, owner at +0x94\n");
    EXPECT_EQ(lines[2], "mem: player index at +0x1a0\n");
    EXPECT_EQ(lines[3], "mem: handle table at rva 0x2008, entry array at +0x28\n");
    EXPECT_EQ(lines[4], "mem: item registry is 0x3ee\n");
    EXPECT_EQ(lines[5], "mem: player nodes mapped for 8 slot(s)\n");

    // Eight player colours plus the neutral army 24.
    ASSERT_EQ(armies.size(), 9u);
    std::size_t heroes = 0;
    for (std::uint32_t color = 0; color < 8; ++color) {
        const PlayerArmy* army = army_of(armies, color);
        ASSERT_TRUE(army) << color;
        EXPECT_EQ(army->workers, 20u);
        ASSERT_EQ(army->units.size(), 3u);
        EXPECT_EQ(army->units[0].count, 14u);
        EXPECT_EQ(army->upgrades.size(), 3u);
        // Each player's gold and food are offset by its colour, so a value given to the wrong
        // player would fail.
        EXPECT_EQ(army->gold, 1000 + 10 * color);
        EXPECT_EQ(army->food_used, 70 + color);
        for (const ArmyHero& hero : army->heroes) {
            EXPECT_EQ(hero.items.size(), 6u);
            EXPECT_EQ(hero.skills.size(), 3u);
            EXPECT_TRUE(hero.level);
            EXPECT_TRUE(hero.experience);
        }
        heroes += army->heroes.size();
    }
    EXPECT_EQ(heroes, 12u);
    EXPECT_EQ(army_of(armies, 24)->units, (std::vector<CodeCount>{{"nmrl", 12}}));

    // Half a minute later every player has made more actions: the APM source shows.
    for (test::WorldPlayer& player : world.players) {
        player.actions += 150;
        player.time += 3000;
    }
    // Player objects are rewritten with more actions and time, so the next discovery sees them
    // rise against the sample from the first read.
    test::BuiltWorld later = test::build_unit_world(world, place);
    test::write_world(game, later, &built);
    clock.advance(1s);
    lines.clear();
    // The same state is reused, so the layout is not searched again and only the APM line is
    // logged.
    armies = discover_unit_layout(state, *client, built.lineup);
    EXPECT_EQ(lines, std::vector<std::string>{
                         "mem: apm from actions +0x1f0 and the handle at +0x48, confirmed by watching\n"});
    // After the rise, player 0 has 3150 actions at a time of 63000: 3150 × 6000 / 63000 = 300.
    EXPECT_EQ(army_of(armies, 0)->apm, std::uint64_t{3150} * 6000 / 63000);
}

}  // namespace
}  // namespace tarvo
