// Builds the game's object world for the unit reader's tests: the registry
// list (with its marker), instance lists, unit, hero, ability, item, research
// and player objects, the handle table with the level accessor's code in the
// game image, and the resource records (with their marker), laid out as the
// game lays them out. The world is built into bytes for one place in a
// process and then written into a MemoryImage or a FakeGame.
//
// Conventions of the built world (the reader's tests rely on them):
// - A registry's +160 and every instance link point at a node's +8.
// - An instance node's first word is the address of an ability node (not a
//   link to its +64); ability lists have a head node whose previous link
//   points at its own +64 and are circular through it.
// - Instance keys are small synthetic words, so they never look like pointers.
// - Handles are (0x5EED << 32) | index; an entry object holds the full handle
//   at +32 and its value at +208 (a hero's level minus one, a player's time).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mem/mod/mem_player.h"
#include "support/fake_game.h"
#include "support/memory_image.h"

namespace tarvo::test {

// The field offsets and ids of one fake game build.
struct WorldBuild {
    std::uint32_t build_stamp = 0x5F3A1B2C;
    std::size_t type_id_offset = 0x70;
    std::size_t owner_offset = 0x94;
    std::optional<std::size_t> player_index_offset = 0x1A0;
    std::size_t illusion_flag_offset = 0x2C4;
    std::uint32_t unit_registry_id = 1005;
    std::uint32_t item_registry_id = 1006;
    std::uint32_t player_registry_id = 1085;
    std::uint32_t research_registry_id = 960;
    std::size_t entry_array_offset = 0x28;  // in the handle table object
    std::size_t actions_offset = 0x1F0;     // in player objects
    std::size_t time_slot_offset = 0x48;    // the handle slot of the game time
    // The fields that only the research probes read: the owner's colour at
    // +0x58 of units, and hero data at +0x730 of heroes pointing back at +0x68.
    bool probe_fields = false;
    // The level accessor's callee begins with the game's own 18 bytes (which
    // end in the load of the handle table) instead of a bare load.
    bool documented_callee = false;
};

struct WorldUnits {
    std::string code;
    std::uint32_t owner = 0;
    std::uint32_t count = 1;
};

struct WorldSkill {
    std::string code;
    std::uint32_t level_index = 0;  // the game stores the level minus one
};

struct WorldItem {
    std::string code;  // not four characters: a code without a text
    std::int32_t charges = 0;
};

struct WorldHero {
    std::string code;
    std::uint32_t owner = 0;
    std::uint32_t level = 1;
    std::optional<std::int32_t> experience = 0;  // none: the experience field is unreadable
    std::vector<WorldSkill> skills;
    std::array<std::optional<WorldItem>, 6> items;
    bool illusion = false;
    // With probe fields: the hero data pointer lies at +0x7a0, not +0x730.
    bool hero_data_elsewhere = false;
};

struct WorldResearch {
    std::string code;
    std::uint32_t player_index = 0;
    std::uint32_t level = 1;
};

struct WorldPlayer {
    std::uint32_t color = 0;
    std::uint32_t player_index = 0;  // written into the player's units
    std::uint32_t gold = 0;
    std::uint32_t lumber = 0;
    std::uint32_t food_used = 0;
    std::uint32_t food_cap = 0;
    std::uint32_t actions = 0;
    std::uint32_t time = 0;  // the value behind the player's time handle
};

// A further u32 word of a player object.
struct PlayerWord {
    std::size_t player = 0;  // index into the players
    std::size_t offset = 0;
    std::uint32_t value = 0;
};

struct UnitWorld {
    WorldBuild build;
    std::vector<WorldPlayer> players;
    std::vector<WorldHero> heroes;  // first in the unit list
    std::vector<WorldUnits> units;
    std::vector<WorldResearch> research;
    std::vector<PlayerWord> player_words;
    std::uint32_t ground_items = 0;  // items in the item registry that no hero carries
    // Resource records of kind 3 (not read), one per player, with this value.
    std::optional<std::uint32_t> kind_3_value;
    // More gold records (kind 1) of the first player, with these values.
    std::vector<std::uint32_t> spare_gold;
    // A gold record whose owner word is no pointer.
    bool stray_owner_record = false;
    // Economy markers outside any record: across the seam of the first two
    // 1 MiB windows of the heap, and in its last 8 bytes.
    bool edge_markers = false;
    // Player index of units whose owner is not a listed player (neutral owners).
    std::uint32_t neutral_player_index = 24;

    // A registry node of a list of its own lies below the registry list, so
    // that its marker is the lowest hit; false: the registry list holds the lowest.
    bool lone_registry_node = true;

    // Faults of outside memory.
    bool registry_list_loops = false;  // the last registry node links back to the second
    bool unit_list_loops = false;      // the last unit node links back to the first
    bool ability_lists_cycle = false;  // ability lists without a head: a ring of previous links
    bool with_handle_table = true;     // false: the level field's function table lies outside the image
};

// Where the world lives in a process.
struct WorldPlace {
    std::uint64_t heap_base = 0x20000000;
    std::size_t heap_size = std::size_t{4} << 20;
    std::uint64_t image_base = 0x140000000;
    std::uint32_t image_size = 0x4000;
};

struct BuiltWorld {
    WorldPlace place;
    std::vector<std::uint8_t> heap;  // heap_size bytes from heap_base
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> image_patches;  // (rva, bytes)
    std::vector<MemPlayer> lineup;  // one per player, addr inside its player object
    std::vector<std::uint64_t> player_objects;    // in player order
    std::vector<std::uint64_t> resource_records;  // in the order they were laid out
};

BuiltWorld build_unit_world(const UnitWorld& world, const WorldPlace& place);

// A memory image with the place's heap (private) and image regions, the image
// holding a PE header.
std::unique_ptr<MemoryImage> world_image(const WorldPlace& place);

// Writes the world's heap and image patches.
void write_world(MemoryImage& image, const BuiltWorld& built);
// Only the heap pages that differ from `before` (or are not zero) are sent.
void write_world(FakeGame& game, const BuiltWorld& built, const BuiltWorld* before = nullptr);

// The place for a fake game: a fresh heap of `heap_size` bytes and its image.
WorldPlace fake_game_place(FakeGame& game, std::size_t heap_size = std::size_t{4} << 20);

// The game code as a type id: first character in the most significant byte;
// anything but four characters gives 0.
std::uint32_t world_code(const std::string& code);

}  // namespace tarvo::test
