// A player's army as read from game memory, keyed by colour.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvo {

// A four-character game code with a number: a unit type and how many there
// are, an ability and its level, a research and its level.
struct CodeCount {
    std::string code;
    std::uint32_t count = 0;

    bool operator==(const CodeCount&) const = default;
};

struct HeroItem {
    std::string code;
    std::int32_t charges = 0;

    bool operator==(const HeroItem&) const = default;
};

struct ArmyHero {
    std::string code;
    std::vector<CodeCount> skills;  // (ability code, level)
    std::vector<HeroItem> items;    // in inventory slot order
    std::optional<std::uint32_t> level;
    std::optional<std::int32_t> experience;

    bool operator==(const ArmyHero&) const = default;
};

// One per owner value seen on a unit. Army lists are sorted by colour.
struct PlayerArmy {
    std::vector<CodeCount> units;     // by count descending, then code ascending
    std::vector<ArmyHero> heroes;     // in the order the unit list yields them
    std::vector<CodeCount> upgrades;  // (research code, level) by code, then level
    std::optional<std::uint32_t> gold;
    std::optional<std::uint32_t> lumber;
    std::optional<std::uint32_t> food_used;
    std::optional<std::uint32_t> food_cap;
    std::optional<std::uint32_t> apm;
    std::uint32_t color = 0;  // a lineup colour, or 24 to 27 for the neutral players
    std::uint32_t workers = 0;

    bool operator==(const PlayerArmy&) const = default;
};

}  // namespace tarvo
