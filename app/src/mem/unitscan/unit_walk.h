// The state that the stretches of the --unitscan walk of one client hand on,
// and the stretches themselves, in walk order. Each appends its lines to the
// report and says whether the walk goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mem/mod/game_client.h"
#include "mem/mod/mem_player.h"
#include "mem/units/unit_reader_state.h"
#include "mem/unitscan/probe_context.h"

namespace tarvo {

// The documented unit registry and its neighbours, in report order.
inline constexpr std::uint32_t kDocumentedUnitRegistry = 0x3ed;

// A copy of one unit object with where it came from.
struct ObjectSnapshot {
    std::vector<std::uint8_t> bytes;  // the object's first 2304 bytes
    std::uint64_t node = 0;           // its instance node
    std::uint64_t owner = 0;          // the node's handle (+0x28), repeated by the object at +0x18
    std::uint64_t object = 0;
};

struct UnitWalk {
    UnitWalk(const ProbeContext& context, const GameClient& client, const std::vector<MemPlayer>& lineup,
             std::optional<std::uint32_t> human_colour)
        : context(context), client(client), lineup(lineup), human_colour(human_colour) {
        for (const MemPlayer& player : lineup) colours.push_back(player.color);
    }

    const ProbeContext& context;
    const GameClient& client;
    const std::vector<MemPlayer>& lineup;
    std::vector<std::uint32_t> colours;  // in lineup order
    std::optional<std::uint32_t> human_colour;
    std::vector<RegistryHolder> holders;  // count descending
    std::uint64_t unit_list_head = 0;
    std::uint32_t unit_registry_id = 0;
    std::vector<ObjectSnapshot> snapshots;
    std::size_t type_id_offset = 0x70;
    std::optional<std::size_t> owner_offset;
};

// Section 1 (marker, lists, the chosen list), the holders and the choice of
// the unit registry, ending with the "2. units" line. False when the walk ends.
bool walk_registry_lists(std::string& report, UnitWalk& walk);

// Section 2: the unit instances, the type id and owner fields and their
// candidates, what the live reader would use, the kinds and units per slot.
// False when no instance validates.
bool walk_unit_instances(std::string& report, UnitWalk& walk);

// The heroes by the capital-letter rule, unit samples, illusion pairs and
// section 3, one block per hero (at most 4).
void walk_heroes(std::string& report, const UnitWalk& walk);

// Whether the type id at the offset is a FourCC beginning with A-Z.
bool is_hero_type_id(const std::vector<std::uint8_t>& bytes, std::size_t type_id_offset);

// "0x{object} handle 0x{owner} "type" owner={slot} colour@0x58={colour} 0x1c0/4/8={a}/{b}/{c}".
std::string describe_unit_object(const ObjectSnapshot& snapshot, std::size_t type_id_offset,
                                 std::optional<std::size_t> owner_offset);

struct IllusionPair {
    std::size_t first = 0;  // indexes into the snapshots, first < second
    std::size_t second = 0;

    bool operator==(const IllusionPair&) const = default;
};

// Every hero with every later snapshot of the same type id text and owner
// slot; none without an owner offset.
std::vector<IllusionPair> find_illusion_pairs(const std::vector<ObjectSnapshot>& snapshots, std::size_t type_id_offset,
                                              std::optional<std::size_t> owner_offset);

// The offsets 0, 4 ... 0x8fc at which the two snapshots of every pair differ in bit 30.
std::vector<std::size_t> find_bit30_offsets(const std::vector<ObjectSnapshot>& snapshots,
                                            const std::vector<IllusionPair>& pairs);

// Section 6: a word of the game image that keeps match time in milliseconds.
// Waits 2 s and 1.5 s on the context's clock.
void find_game_clock_word(std::string& report, const UnitWalk& walk);

// The rest of a hero's block: abilities, items and level.
void check_hero_abilities(std::string& report, const UnitWalk& walk, const ObjectSnapshot& hero);

}  // namespace tarvo
