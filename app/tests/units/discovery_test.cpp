// Finding the registry and the unit layout, and the unit and worker counts.
#include <cstdio>

#include <gtest/gtest.h>

#include "mem/units/object_lists.h"
#include "mem/units/registry_list.h"
#include "mem/units/marker_scan.h"
#include "reader_fixture.h"
#include "support/army_scenarios.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using test::ImageReader;
using test::army_of;

// Builds the expected (code, count) list in the order given, which matters because armies compare
// their units as ordered vectors.
std::vector<CodeCount> counts(std::initializer_list<std::pair<const char*, std::uint32_t>> list) {
    std::vector<CodeCount> out;
    for (auto [code, count] : list) out.push_back({code, count});
    return out;
}

TEST(UnitDiscovery, FirstReadPrintsTheFactsItFindsInOrder) {
    ImageReader reader(test::two_player_world());
    auto armies = reader.read();
    ASSERT_FALSE(armies.empty());
    // The first successful read logs each discovery step once, in this exact order and wording.
    EXPECT_EQ(reader.take_lines(), (std::vector<std::string>{
                                       "mem: object registry found in 0ns, 5 entries\n",
                                       "mem: unit layout for build 0x5f3a1b2c — registry 0x3ed, type id at +0x70, "
                                       "owner at +0x94\n",
                                       "mem: player index at +0x1a0\n",
                                       "mem: handle table at rva 0x2008, entry array at +0x28\n",
                                       "mem: item registry is 0x3ee\n",
                                       "mem: player nodes mapped for 2 slot(s)\n",
                                   }));
    ASSERT_TRUE(reader.state.layout);
    EXPECT_EQ(reader.state.layout->type_id_offset, 0x70u);
    EXPECT_EQ(reader.state.layout->owner_offset, 0x94u);
    EXPECT_EQ(reader.state.layout->player_index_offset, 0x1A0u);
    // 1005 is the 0x3ed printed in the layout line.
    EXPECT_EQ(reader.state.layout->unit_registry_id, 1005u);

    // While the game and its build stay the same, the facts are not printed again.
    reader.read_later();
    EXPECT_EQ(reader.take_lines(), std::vector<std::string>{});
}

TEST(UnitDiscovery, UnitsAndWorkersPerColour) {
    ImageReader reader(test::two_player_world());
    auto armies = reader.read();
    // The world's two players give colours 0 and 1, and colour 24 is the third army.
    ASSERT_EQ(armies.size(), 3u);
    // Sorted by colour; the neutral creeps make an army of their own.
    EXPECT_EQ(armies[0].color, 0u);
    EXPECT_EQ(armies[1].color, 1u);
    EXPECT_EQ(armies[2].color, 24u);
    // Workers are counted apart: red's unit list has footmen and riflemen but no worker type.
    EXPECT_EQ(armies[0].workers, 5u);
    EXPECT_EQ(armies[0].units, counts({{"hfoo", 2}, {"hrif", 1}}));
    EXPECT_EQ(armies[1].workers, 4u);
    EXPECT_EQ(armies[1].units, counts({{"ogru", 3}}));
    EXPECT_EQ(armies[2].workers, 0u);
    EXPECT_EQ(armies[2].units, counts({{"nmrl", 2}}));
}

TEST(UnitDiscovery, UnitCountsSortByCountThenCode) {
    test::UnitWorld world = test::two_player_world();
    // Each entry is a type code, an owner colour and a count.
    world.units = {{"hpea", 0, 1}, {"hrif", 0, 1}, {"hfoo", 0, 1}, {"hkni", 0, 3}, {"opeo", 1, 1}, {"ogru", 1, 2}};
    ImageReader reader(world);
    auto armies = reader.read();
    const PlayerArmy* red = army_of(armies, 0);
    ASSERT_TRUE(red);
    // Units are sorted by count, highest first, then by code. Knights (3) come first, then hfoo
    // before hrif, and the hpea worker is left out of the list.
    EXPECT_EQ(red->units, counts({{"hkni", 3}, {"hfoo", 1}, {"hrif", 1}}));
}

TEST(UnitDiscovery, ArmiesAreCachedForHalfASecond) {
    ImageReader reader(test::two_player_world());
    auto first = reader.read();
    test::UnitWorld changed = test::two_player_world();
    changed.units[1].count = 7;  // seven footmen now
    reader.rewrite(changed);

    // At 400ms the cached armies are returned even though memory changed.
    reader.clock.advance(400ms);
    EXPECT_EQ(reader.read(), first);
    // At 500ms in total the cache has expired, so the changed count of seven is read.
    reader.clock.advance(100ms);
    auto later = reader.read();
    EXPECT_EQ(army_of(later, 0)->units.front(), (CodeCount{"hfoo", 7}));
}

TEST(UnitDiscovery, WithoutARegistryTheMarkerScanWaitsFiveSeconds) {
    test::UnitWorld world = test::two_player_world();
    test::WorldPlace place;
    ImageReader reader(world, place);
    // Nothing in memory yet: the game has not built its registry.
    reader.image().write(place.heap_base, std::vector<std::uint8_t>(place.heap_size, 0));
    EXPECT_TRUE(reader.read().empty());

    reader.rewrite(world);
    // 4.4s after the failed read, no new scan has run and nothing is logged.
    EXPECT_TRUE(reader.read_later(4400ms).empty());
    EXPECT_TRUE(reader.take_lines().empty());
    // At 5s in total the scan runs again and finds the restored registry.
    EXPECT_FALSE(reader.read_later(600ms).empty());
    auto lines = reader.take_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "mem: object registry found in 0ns, 5 entries\n");
}

TEST(UnitDiscovery, AnEmptyLineupOrAnUnreadableImageReadsNothing) {
    ImageReader reader(test::two_player_world());
    // With an empty player lineup, layout discovery returns nothing.
    EXPECT_TRUE(discover_unit_layout(reader.state, reader.client, {}).empty());

    test::UnitWorld world = test::two_player_world();
    ImageReader broken(world);
    broken.client.module_base = 0;  // no image: no build stamp
    EXPECT_TRUE(broken.read().empty());
    // A reader with no module base also logs nothing.
    EXPECT_TRUE(broken.take_lines().empty());
}

TEST(UnitDiscovery, AnotherBuildLosesTheLayoutAndTheRegistry) {
    test::UnitWorld world = test::two_player_world();
    ImageReader reader(world);
    reader.read();
    reader.take_lines();

    // The game restarted with another build whose units keep the owner elsewhere.
    world.build.build_stamp = 0x60000001;
    // A new build stamp with the owner at +0x98 makes the old layout wrong.
    world.build.owner_offset = 0x98;
    reader.rewrite(world);
    // Once the wait has passed, both the registry and the layout are found again, as the two log
    // lines show.
    auto armies = reader.read_later(6s);
    ASSERT_FALSE(armies.empty());
    auto lines = reader.take_lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "mem: object registry found in 0ns, 5 entries\n");
    EXPECT_EQ(lines[1], "mem: unit layout for build 0x60000001 — registry 0x3ed, type id at +0x70, owner at +0x98\n");
    EXPECT_EQ(reader.state.layout->owner_offset, 0x98u);
    EXPECT_EQ(army_of(armies, 0)->workers, 5u);
}

TEST(UnitDiscovery, RegistryIdsOfOtherBuildsCarryTheirDistanceFrom300) {
    for (auto [id, suffix] : {std::pair<std::uint32_t, const char*>{960, " (-45 from 3.0.0)"},
                              {1006, " (+1 from 3.0.0)"}}) {
        test::UnitWorld world = test::two_player_world();
        world.build.unit_registry_id = id;
        world.build.research_registry_id = 900;
        // The research and item registry ids are moved so they never equal the unit id under test.
        world.build.item_registry_id = id == 1006 ? 1007 : 1006;
        ImageReader reader(world);
        ASSERT_FALSE(reader.read().empty());
        auto lines = reader.take_lines();
        ASSERT_GE(lines.size(), 2u);
        char hex[16];
        // The id is printed in lowercase hex with no prefix, so 960 becomes "3c0".
        std::snprintf(hex, sizeof hex, "%x", id);
        EXPECT_EQ(lines[1], std::string("mem: unit layout for build 0x5f3a1b2c — registry 0x") + hex + suffix +
                                ", type id at +0x70, owner at +0x94\n");
    }
}

TEST(UnitDiscovery, ListsThatLoopBackOnThemselvesEnd) {
    test::UnitWorld world = test::two_player_world();
    world.registry_list_loops = true;
    world.unit_list_loops = true;
    // All three kinds of list loop back, yet reads end and give the same registry size, counts,
    // hero and skills as the plain world.
    world.ability_lists_cycle = true;
    ImageReader reader(world);
    auto armies = reader.read();
    EXPECT_EQ(reader.take_lines().front(), "mem: object registry found in 0ns, 5 entries\n");
    EXPECT_EQ(reader.state.registry_entries.size(), 5u);
    ASSERT_EQ(armies.size(), 3u);
    EXPECT_EQ(armies[0].workers, 5u);
    EXPECT_EQ(armies[0].units, counts({{"hfoo", 2}, {"hrif", 1}}));
    ASSERT_EQ(armies[0].heroes.size(), 1u);
    EXPECT_EQ(armies[0].heroes[0].skills.size(), 2u);
}

TEST(UnitDiscovery, OneTypeIdAt112IsNoTypeIdField) {
    test::UnitWorld world = test::two_player_world();
    world.build.type_id_offset = 0x80;  // and +0x70 holds "hpea" in every unit
    ImageReader reader(world);
    auto armies = reader.read();
    ASSERT_GE(reader.lines.size(), 2u);
    // +0x80 is chosen because a field holding the same type id in every unit cannot tell units
    // apart.
    EXPECT_EQ(reader.lines[1], "mem: unit layout for build 0x5f3a1b2c — registry 0x3ed, type id at +0x80, owner at +0x94\n");
    EXPECT_EQ(army_of(armies, 1)->units, counts({{"ogru", 3}}));
}

TEST(UnitDiscovery, WithOneOwnerGroupUpgradesStayUnattributed) {
    test::UnitWorld world = test::two_player_world();
    world.heroes.clear();
    // With units under one owner only, no field can tell players apart.
    world.units = {{"hpea", 0, 3}, {"hfoo", 0, 2}, {"nmrl", 24, 1}};  // only red has units
    ImageReader reader(world);
    auto armies = reader.read();
    ASSERT_GE(reader.lines.size(), 3u);
    // The third log line reports that no player index field was found, and upgrades are then left
    // empty.
    EXPECT_EQ(reader.lines[2], "mem: no player index field — upgrades stay unattributed\n");
    EXPECT_FALSE(reader.state.layout->player_index_offset);
    ASSERT_TRUE(army_of(armies, 0));
    EXPECT_TRUE(army_of(armies, 0)->upgrades.empty());
}

TEST(UnitDiscovery, AnOwnerFieldThatGivesNoWorkersToAnySlotIsDiscarded) {
    test::UnitWorld world = test::two_player_world();
    world.heroes.clear();
    // Every worker belongs to colour 24, so the owner field gives units to player slots but
    // workers to none of them.
    world.units = {{"hpea", 24, 3}, {"hfoo", 0, 2}, {"ogru", 1, 2}};
    ImageReader reader(world);
    EXPECT_TRUE(reader.read().empty());
    auto lines = reader.take_lines();
    ASSERT_EQ(lines.size(), 4u);
    // The fourth line explains why the layout is dropped, and the cached armies are cleared along
    // with it.
    EXPECT_EQ(lines[3], "mem: discarding the unit layout — registry 0x3ed, owner +0x94 attributes units but no workers "
                        "to any slot\n");
    EXPECT_FALSE(reader.state.layout);
    EXPECT_TRUE(reader.state.cached_armies.empty());
    // The registry stays known: the next read rediscovers the layout without a marker scan.
    EXPECT_TRUE(reader.state.registry_node);
    EXPECT_TRUE(reader.read_later().empty());
    lines = reader.take_lines();
    ASSERT_FALSE(lines.empty());
    // The next read's first line is the unit layout line, with no registry line before it, showing
    // the registry was reused.
    EXPECT_EQ(lines[0].rfind("mem: unit layout for build", 0), 0u);
}

TEST(UnitDiscovery, LineupPlayersWithOnlyHeroesKeepTheLayout) {
    test::UnitWorld world = test::two_player_world();
    // Every unit belongs to colours 24 and 25, so the lineup players have only heroes.
    world.units = {{"hpea", 24, 3}, {"nmrl", 25, 2}};
    ImageReader reader(world);
    auto armies = reader.read();
    EXPECT_TRUE(reader.state.layout);
    ASSERT_TRUE(army_of(armies, 0));
    EXPECT_EQ(army_of(armies, 0)->heroes.size(), 1u);
    // Colour 24 still gets its three workers while the layout is kept.
    EXPECT_EQ(army_of(armies, 24)->workers, 3u);
}

}  // namespace
}  // namespace tarvo
