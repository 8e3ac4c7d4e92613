/*
 * Builds the unit worlds that the army reader's tests and benchmark use. Each function fills a
 * UnitWorld with players, heroes, units and research and returns it by value, so every caller gets
 * its own copy. hero_of sets only a hero's code, owner, level and experience, and the caller adds
 * skills and items afterwards.
 */
#include "army_scenarios.h"

#include <string>

namespace tarvo::test {

namespace {

WorldHero hero_of(std::string code, std::uint32_t owner, std::uint32_t level, std::int32_t experience) {
    WorldHero hero;
    hero.code = std::move(code);
    hero.owner = owner;
    hero.level = level;
    hero.experience = experience;
    return hero;
}

}  // namespace

UnitWorld two_player_world() {
    UnitWorld world;
    // Each player's player_index differs from its colour: red (colour 0) has index 1 and blue has
    // index 0.
    world.players = {
        {.color = 0, .player_index = 1, .gold = 500, .lumber = 150, .food_used = 12, .food_cap = 20, .actions = 300, .time = 6000},
        {.color = 1, .player_index = 0, .gold = 320, .lumber = 80, .food_used = 10, .food_cap = 18, .actions = 450, .time = 6000},
    };
    WorldHero paladin = hero_of("Hpal", 0, 3, 520);
    paladin.skills = {{"AHhb", 1}, {"AHds", 0}};
    paladin.items[0] = WorldItem{"pghe", 2};
    paladin.items[3] = WorldItem{"ratc", 0};
    WorldHero blademaster = hero_of("Obla", 1, 2, 300);
    blademaster.skills = {{"AOwk", 0}};
    blademaster.items[1] = WorldItem{"phea", 1};
    world.heroes = {paladin, blademaster};
    // Each entry gives a unit code, its owner and a count; owner 24 holds the two "nmrl" creeps.
    world.units = {
        {"hpea", 0, 5}, {"hfoo", 0, 2}, {"hrif", 0, 1}, {"opeo", 1, 4}, {"ogru", 1, 3}, {"nmrl", 24, 2},
    };
    world.research = {{"Rhme", 1, 2}, {"Rhar", 1, 1}, {"Rome", 0, 1}, {"Rosp", 5, 1}};
    world.ground_items = 3;
    return world;
}

UnitWorld four_vs_four_world() {
    static const char* const kWorkers[4] = {"hpea", "opeo", "uaco", "ewsp"};
    static const char* const kUnits[4][3] = {
        {"hfoo", "hrif", "hkni"}, {"ogru", "ohun", "otau"}, {"ugho", "ucry", "uabo"}, {"earc", "esen", "edry"}};
    static const char* const kHeroes[4][2] = {{"Hpal", "Hamg"}, {"Obla", "Ofar"}, {"Udea", "Ulic"}, {"Edem", "Ekee"}};
    static const char* const kSkills[4][3] = {
        {"AHhb", "AHds", "AHad"}, {"AOwk", "AOcr", "AOmi"}, {"AUdc", "AUdp", "AUau"}, {"AEmb", "AEim", "AEev"}};
    static const char* const kItems[6] = {"pghe", "pman", "ratc", "rde2", "bspd", "stel"};
    static const char* const kResearch[4][3] = {
        {"Rhme", "Rhar", "Rhri"}, {"Rome", "Roar", "Rotr"}, {"Rume", "Ruar", "Rucr"}, {"Resm", "Rema", "Repb"}};

    UnitWorld world;
    for (std::uint32_t color = 0; color < 8; ++color) {
        // Colours 4 to 7 repeat the races of 0 to 3, so colour 5 gets the same workers, units,
        // heroes and research as colour 1.
        const std::uint32_t race = color % 4;
        world.players.push_back({.color = color,
                                 .player_index = (color + 3) % 8,
                                 .gold = 1000 + 10 * color,
                                 .lumber = 400 + color,
                                 .food_used = 70 + color,
                                 .food_cap = 80,
                                 .actions = 3000 + 100 * color,
                                 .time = 60000});
        // 50 units each: 20 workers and 30 of three types.
        world.units.push_back({kWorkers[race], color, 20});
        world.units.push_back({kUnits[race][0], color, 14});
        world.units.push_back({kUnits[race][1], color, 10});
        world.units.push_back({kUnits[race][2], color, 6});
        for (std::uint32_t r = 0; r < 3; ++r) {
            // The second field is (color + 3) % 8, the same value as that player's player_index,
            // and the levels run 1, 2, 1 for r = 0, 1, 2.
            world.research.push_back({kResearch[race][r], (color + 3) % 8, 1 + r % 2});
        }
    }
    // 12 heroes: two for each of the first four players, one for the others.
    for (std::uint32_t h = 0; h < 12; ++h) {
        // Heroes 0 to 7 go in pairs to colours 0 to 3 (h / 2), and heroes 8 to 11 go to colours 4
        // to 7 (h - 4). For example, h = 5 goes to colour 2 and h = 9 to colour 5.
        const std::uint32_t color = h < 8 ? h / 2 : h - 4;
        const std::uint32_t race = color % 4;
        // h % 2 picks the race's first or second hero, levels cycle from 3 to 7, and experience
        // rises by 100 per hero, from 1200 to 2300.
        WorldHero hero = hero_of(kHeroes[race][h % 2], color, 3 + h % 5, 1200 + 100 * static_cast<std::int32_t>(h));
        for (std::uint32_t s = 0; s < 3; ++s) hero.skills.push_back({kSkills[race][s], s % 3});
        // (h + slot) % 6 rotates the six item codes, so every hero fills all six slots with all
        // six codes in a shifted order; the slot number goes in the second field.
        for (std::size_t slot = 0; slot < 6; ++slot) hero.items[slot] = WorldItem{kItems[(h + slot) % 6], static_cast<std::int32_t>(slot)};
        world.heroes.push_back(hero);
    }
    // Twelve neutral creeps under owner 24 are added after the 400 player units.
    world.units.push_back({"nmrl", 24, 12});
    world.ground_items = 10;
    return world;
}

}  // namespace tarvo::test
