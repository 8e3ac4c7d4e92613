/*
 * Tests how player rows and slot lineups become overlay players, how lineup players are grouped by
 * team id, and how armies get display names. build_overlay_players turns each PlayerRow into an
 * OverlayPlayer, cutting the rating to a u32 and naming army objects in the requested language.
 * overlay_players_from_slots works from MemPlayer pointers and gives race text but no rating or
 * army. The last test reads and then sets the process-wide loaded names, so it relies on nothing
 * having loaded names before it runs.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "icons/object_names.h"
#include "mem/watch/display_names.h"
#include "mem/watch/overlay_players.h"
#include "mem/watch/team_groups.h"

namespace tarvo {
namespace {

// Language numbers passed to the builders; the loaded names table is keyed by these same numbers
// together with an ObjectKind.
constexpr std::uint8_t en = 0;
constexpr std::uint8_t ko = 3;

// Mixes codes the built-in tables know with unknown ones ("zzzz", "Xxxx"), so the naming tests see
// both named and unnamed entries; the "ratc" item has zero charges.
PlayerArmy sample_army() {
    PlayerArmy army;
    army.units = {{"hpea", 5}, {"hfoo", 2}, {"zzzz", 1}};
    army.upgrades = {{"Rhme", 1}};
    ArmyHero hero;
    hero.code = "Hamg";
    hero.level = 3;
    hero.experience = 540;
    hero.skills = {{"AHbz", 2}};
    hero.items = {{"stwp", 1}, {"ratc", 0}};
    army.heroes = {hero};
    ArmyHero unknown;
    unknown.code = "Xxxx";
    army.heroes.push_back(unknown);
    army.gold = 500;
    army.lumber = 120;
    army.food_used = 23;
    army.food_cap = 40;
    army.apm = 160;
    army.color = 1;
    army.workers = 5;
    return army;
}

// Every field but rating and army gets a fixed value, so the tests can check each one passes
// through unchanged.
PlayerRow row(std::optional<double> rating, std::optional<PlayerArmy> army = std::nullopt) {
    PlayerRow r;
    r.rating = rating;
    r.name = "Alice#1";
    r.race = "Random";
    r.army = std::move(army);
    r.team = 1;
    r.color = 6;
    r.picked_random = true;
    r.is_ai = true;
    r.race_number = 3;
    return r;
}

// Traced cases: 1523.9 gives 1523 (truncated, not rounded), 0.99 gives 0, -12 gives 0, 5e9 gives
// 4294967295 (held at the u32 maximum), and a missing rating stays missing.
TEST(OverlayPlayers, RatingsAreCutToWholeNumbersWithinU32) {
    struct Case {
        std::optional<double> rating;
        std::optional<std::uint32_t> mmr;
    } cases[] = {
        {1523.9, 1523u}, {-12.0, 0u}, {5e9, 4294967295u}, {4294967295.0, 4294967295u},
        {0.99, 0u},      {std::nullopt, std::nullopt},
    };
    std::vector<PlayerRow> rows;
    for (const Case& c : cases) rows.push_back(row(c.rating));
    std::vector<OverlayPlayer> players = build_overlay_players(rows, en);
    // One player per row in row order, so players[i] lines up with cases[i].
    ASSERT_EQ(players.size(), std::size(cases));
    for (std::size_t i = 0; i < players.size(); ++i) {
        EXPECT_EQ(players[i].mmr, cases[i].mmr) << i;
        EXPECT_EQ(players[i].name, "Alice#1");
        EXPECT_EQ(players[i].race, "Random");  // the row's race text, as it is
        EXPECT_EQ(players[i].team, 1u);
        EXPECT_EQ(players[i].color, 6u);
        EXPECT_TRUE(players[i].is_ai);
        EXPECT_FALSE(players[i].army);
    }
}

TEST(OverlayPlayers, ResultSidePlayersCarryRaceNamesWithoutRatingOrArmy) {
    std::vector<MemPlayer> lineup(3);
    lineup[0] = {"Alice#1", 2, 0, 0, 1, false, true, 0x100};  // picked random: still its race
    lineup[1] = {"Bob#2", 5, 1, 1, 1, true, false, 0x200};
    lineup[2] = {"Carol#3", 4, 2, 1, 1, false, false, 0x300};
    // Output follows the order of the pointers given (Carol, Alice, Bob), not the order of the
    // lineup vector.
    std::vector<OverlayPlayer> players = overlay_players_from_slots({&lineup[2], &lineup[0], &lineup[1]});
    ASSERT_EQ(players.size(), 3u);
    EXPECT_EQ(players[0].name, "Carol#3");
    EXPECT_EQ(players[0].race, "Night Elf");
    EXPECT_EQ(players[1].race, "Orc");
    // Race 5 has no name in this table and becomes "Other".
    EXPECT_EQ(players[2].race, "Other");
    EXPECT_EQ(players[2].team, 1u);
    EXPECT_EQ(players[2].color, 1u);
    EXPECT_TRUE(players[2].is_ai);
    for (const OverlayPlayer& player : players) {
        EXPECT_FALSE(player.mmr);
        EXPECT_FALSE(player.army);
    }
}

// Groups follow the requested ids {0, 1, 5} in that order, members keep lineup order, and an id
// with no members still gets an empty group.
TEST(TeamGroups, OneGroupPerIdInLineupOrder) {
    std::vector<MemPlayer> lineup(4);
    lineup[0].team = 1;
    lineup[1].team = 0;
    lineup[2].team = 1;
    lineup[3].team = 0;
    std::vector<TeamGroup<MemPlayer>> groups = collect_team_groups<MemPlayer>({0, 1, 5}, lineup);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].team, 0u);
    EXPECT_EQ(groups[0].members, (std::vector<const MemPlayer*>{&lineup[1], &lineup[3]}));
    EXPECT_EQ(groups[1].members, (std::vector<const MemPlayer*>{&lineup[0], &lineup[2]}));
    EXPECT_EQ(groups[2].team, 5u);
    EXPECT_TRUE(groups[2].members.empty());
}

// Changing the source string afterwards leaves the copies as they were.
TEST(DisplayNames, OwnedStringsAreCopiesInOrder) {
    std::string a = "first";
    std::vector<std::string> copies = collect_owned_strings({a, "second"});
    a[0] = 'F';
    EXPECT_EQ(copies, (std::vector<std::string>{"first", "second"}));
}

// The only test that touches the process-wide names: the built-in tables
// answer while none are loaded; then a Korean lookup without a Korean name
// takes the English one.
TEST(DisplayNames, ArmiesAreNamedFromTheBuiltInTablesThenFromTheLoadedNames) {
    // Precondition: nothing has loaded names yet, otherwise the built-in expectations below would
    // not hold.
    ASSERT_EQ(loaded_object_names(), nullptr);
    ArmyStats stats = build_army_stats(sample_army(), ko);
    ASSERT_EQ(stats.units.size(), 3u);
    EXPECT_EQ(stats.units[0].id, "hpea");
    EXPECT_EQ(stats.units[0].name, "Peasant");
    EXPECT_EQ(stats.units[0].count, 5u);
    EXPECT_EQ(stats.units[1].name, "Footman");
    EXPECT_EQ(stats.units[2].id, "zzzz");
    // An unknown unit code keeps its id and count but gets no name.
    EXPECT_EQ(stats.units[2].name, std::nullopt);
    ASSERT_EQ(stats.upgrades.size(), 1u);
    EXPECT_EQ(stats.upgrades[0].id, "Rhme");
    EXPECT_EQ(stats.upgrades[0].name, std::nullopt);  // upgrades have no built-in table
    EXPECT_EQ(stats.upgrades[0].count, 1u);
    EXPECT_EQ(stats.apm, 160u);
    EXPECT_EQ(stats.workers, 5u);
    EXPECT_EQ(stats.gold, 500u);
    EXPECT_EQ(stats.lumber, 120u);
    EXPECT_EQ(stats.food_used, 23u);
    EXPECT_EQ(stats.food_cap, 40u);

    ASSERT_EQ(stats.heroes.size(), 2u);
    const HeroInfo& hero = stats.heroes[0];
    EXPECT_EQ(hero.id, "Hamg");
    EXPECT_EQ(hero.name, "Archmage");
    EXPECT_EQ(hero.level, 3u);
    EXPECT_EQ(hero.experience, 540);
    ASSERT_EQ(hero.skills.size(), 1u);
    EXPECT_EQ(hero.skills[0].id, "AHbz");
    EXPECT_EQ(hero.skills[0].name, "Blizzard");
    EXPECT_EQ(hero.skills[0].count, 2u);
    ASSERT_EQ(hero.items.size(), 2u);
    EXPECT_EQ(hero.items[0].id, "stwp");
    EXPECT_EQ(hero.items[0].name, "Scroll of Town Portal");
    EXPECT_EQ(hero.items[0].charges, 1);
    // An item with zero charges is still named.
    EXPECT_EQ(hero.items[1].name, "Claws of Attack +12");
    // A hero code nobody knows keeps its id without a name.
    EXPECT_EQ(stats.heroes[1].id, "Xxxx");
    EXPECT_EQ(stats.heroes[1].name, std::nullopt);
    // The test expects an unknown hero to carry no level as well as no name.
    EXPECT_EQ(stats.heroes[1].level, std::nullopt);

    ObjectNames names;
    names[{en, ObjectKind::unit}] = {{"hpea", "Peasant (game)"}};
    // Stored as "rhme" while the army says "Rhme"; the expected name below shows the lookup
    // matches across that difference in case.
    names[{en, ObjectKind::upgrade}] = {{"rhme", "Iron Forged Swords"}};
    names[{ko, ObjectKind::unit}] = {{"hfoo", "보병"}};
    names[{en, ObjectKind::item}] = {{"stwp", "Town Portal (game)"}};
    // From here on the names are loaded for the whole process, not only for this test.
    ASSERT_TRUE(set_object_names(names));

    // A default row with only an army, enough to reach the naming path through
    // build_overlay_players.
    std::vector<PlayerRow> rows(1);
    rows[0].army = sample_army();
    std::vector<OverlayPlayer> players = build_overlay_players(rows, ko);
    ASSERT_TRUE(players[0].army);
    const ArmyStats& named = *players[0].army;
    EXPECT_EQ(named.units[0].name, "Peasant (game)");  // no Korean name: the English one
    EXPECT_EQ(named.units[1].name, "보병");
    EXPECT_EQ(named.upgrades[0].name, "Iron Forged Swords");
    // No hero names were loaded, so the built-in name stays.
    EXPECT_EQ(named.heroes[0].name, "Archmage");  // not loaded: built-in
    EXPECT_EQ(named.heroes[0].items[0].name, "Town Portal (game)");
    // "ratc" is absent from the loaded items, so the built-in name is used.
    EXPECT_EQ(named.heroes[0].items[1].name, "Claws of Attack +12");
}

}  // namespace
}  // namespace tarvo
