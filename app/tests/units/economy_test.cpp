// Upgrades, resources and actions per minute.
#include <gtest/gtest.h>

#include "mem/units/player_nodes.h"
#include "reader_fixture.h"
#include "support/army_scenarios.h"

namespace tarvo {
namespace {

using test::army_of;
using test::ImageReader;

// The extra research entry joins red's upgrades, which come out sorted by code and then by level:
// "Rhar" comes before both "Rhme" levels. Blue keeps only its own "Rome".
TEST(Upgrades, GoToTheOwnerOfTheirPlayerIndexSortedByCodeThenLevel) {
    test::UnitWorld world = test::two_player_world();
    world.research.push_back({"Rhme", 1, 1});
    ImageReader reader(world);
    auto armies = reader.read();
    EXPECT_EQ(army_of(armies, 0)->upgrades, (std::vector<CodeCount>{{"Rhar", 1}, {"Rhme", 1}, {"Rhme", 2}}));
    EXPECT_EQ(army_of(armies, 1)->upgrades, (std::vector<CodeCount>{{"Rome", 1}}));
    // "Rosp" belongs to player index 5, which no unit carries.
    for (const PlayerArmy& army : armies) {
        // An upgrade whose player index matches no unit's player index is dropped rather than
        // given to some army.
        for (const CodeCount& upgrade : army.upgrades) EXPECT_NE(upgrade.code, "Rosp");
    }
    // Colour 24 is the neutral army. It has units but no research.
    EXPECT_TRUE(army_of(armies, 24)->upgrades.empty());
}

TEST(Resources, GoldLumberAndFoodOfEachPlayer) {
    test::UnitWorld world = test::two_player_world();
    // Nothing below expects 777, so a value of that kind must not leak into gold, lumber or food.
    world.kind_3_value = 777;  // kind 3 is not read
    ImageReader reader(world);
    auto armies = reader.read();
    const PlayerArmy* red = army_of(armies, 0);
    EXPECT_EQ(red->gold, 500u);
    EXPECT_EQ(red->lumber, 150u);
    EXPECT_EQ(red->food_used, 12u);
    EXPECT_EQ(red->food_cap, 20u);
    const PlayerArmy* blue = army_of(armies, 1);
    EXPECT_EQ(blue->gold, 320u);
    EXPECT_EQ(blue->food_cap, 18u);
    const PlayerArmy* neutral = army_of(armies, 24);
    // Neutral has no player node, so its resources stay unset rather than zero.
    EXPECT_EQ(neutral->gold, std::nullopt);
    EXPECT_EQ(neutral->food_used, std::nullopt);
}

TEST(Resources, WithoutPlayerNodesResourcesAndApmStayUnset) {
    ImageReader reader(test::two_player_world());
    // With every lineup address pointing into no player object, no player node can be mapped.
    for (MemPlayer& player : reader.built.lineup) player.addr = 0x12345678;  // in no player object
    auto armies = reader.read();
    EXPECT_TRUE(reader.state.player_nodes.empty());
    for (const std::string& line : reader.lines) EXPECT_EQ(line.find("player nodes"), std::string::npos);
    EXPECT_EQ(army_of(armies, 0)->gold, std::nullopt);
    // Worker counting comes from the units, so it still works without player nodes.
    EXPECT_EQ(army_of(armies, 0)->workers, 5u);
}

// The first read only stores a watch sample. A later read in which actions and time rose for the
// players confirms where APM is read from, and later reads use that source directly.
TEST(Apm, IsFoundByWatchingTwoSamplesAndReadFromThen) {
    test::UnitWorld world = test::two_player_world();
    ImageReader reader(world);
    auto first = reader.read();
    EXPECT_EQ(army_of(first, 0)->apm, std::nullopt);
    EXPECT_TRUE(reader.state.apm_watch_sample);
    // Clears the first read's log so the check below sees only the second read's lines.
    reader.take_lines();

    world.players[0].actions = 330;
    world.players[0].time = 6600;
    world.players[1].actions = 495;
    world.players[1].time = 6600;
    reader.rewrite(world);
    auto second = reader.read_later();
    EXPECT_EQ(reader.take_lines(), std::vector<std::string>{
                                       "mem: apm from actions +0x1f0 and the handle at +0x48, confirmed by watching\n"});
    EXPECT_EQ(reader.state.layout->apm_source, (ApmSource{0x1F0, 0x48}));
    EXPECT_FALSE(reader.state.apm_watch_sample);
    // APM is actions × 6000 / time: 330 × 6000 / 6600 = 300 for red, and 495 × 6000 / 6600 = 450
    // for blue.
    EXPECT_EQ(army_of(second, 0)->apm, 300u);
    EXPECT_EQ(army_of(second, 1)->apm, 450u);

    // Actions 300 over a time value of 6000 give 300; a time value of 0 gives none.
    world.players[0].actions = 300;
    world.players[0].time = 6000;
    world.players[1].time = 0;
    reader.rewrite(world);
    auto third = reader.read_later();
    EXPECT_EQ(army_of(third, 0)->apm, 300u);
    EXPECT_EQ(army_of(third, 1)->apm, std::nullopt);
}

// With an unchanged world, the second read sees nothing rise. No source is set, and a sample is
// still kept for the next read.
TEST(Apm, NothingRisingReplacesTheSample) {
    ImageReader reader(test::two_player_world());
    reader.read();
    reader.read_later();
    EXPECT_FALSE(reader.state.layout->apm_source);
    EXPECT_TRUE(reader.state.apm_watch_sample);
}

// Builds one player's sample: a zeroed 1792-byte snapshot with the action count stored
// little-endian at 0x40, and the time value in the given slot (9 by default).
ApmPlayerSample player_sample(std::uint32_t actions, std::uint32_t time, std::size_t time_slot = 9) {
    ApmPlayerSample sample;
    sample.snapshot = std::vector<std::uint8_t>(1792, 0);
    for (int i = 0; i < 4; ++i) (*sample.snapshot)[0x40 + i] = static_cast<std::uint8_t>(actions >> (8 * i));
    sample.slot_values[time_slot] = time;
    return sample;
}

TEST(Apm, TimeRisesMustAgreeBetweenPlayers) {
    std::optional<ApmWatchSample> stored = ApmWatchSample{player_sample(100, 6000), player_sample(200, 6000)};
    // The second player's time rose twice as much: no handle slot agrees, the actions rose.
    EXPECT_EQ(watch_apm_source(stored, {player_sample(110, 6100), player_sample(220, 6200)}), std::nullopt);
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)[0].slot_values[9], 6000u) << "the old sample stays while something rose";

    // Both times rose by 300 and both action counts rose, so the source is confirmed. Actions are
    // at 0x40, and slot 9 is reported as 72, the same 0x48 seen in the image worlds. A confirmed
    // source clears the stored sample.
    EXPECT_EQ(watch_apm_source(stored, {player_sample(120, 6300), player_sample(240, 6300)}), (ApmSource{0x40, 72}));
    EXPECT_FALSE(stored);

    // A ratio outside 5 to 600 actions per minute confirms nothing.
    stored = ApmWatchSample{player_sample(100, 6000), player_sample(100, 6000)};
    // Both the totals (7000 over 6050) and the rises (6900 over 50) give far more than 600 per
    // minute.
    EXPECT_EQ(watch_apm_source(stored, {player_sample(7000, 6050), player_sample(7000, 6050)}), std::nullopt);
}

}  // namespace
}  // namespace tarvo
