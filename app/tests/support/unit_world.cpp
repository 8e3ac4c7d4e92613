/*
 * Builds a fake game process for memory-reading tests. WorldBuilder lays out players, research
 * records, units, heroes with ability lists and inventories, items, registries, a handle table and
 * resource records in a zero-filled heap. It also computes byte patches for a PE image: a build
 * stamp, global pointers and two small functions. world_image or fake_game_place fixes the
 * addresses first, build_unit_world runs one builder, and a write_world overload then copies heap
 * and patches into a MemoryImage or a FakeGame. Every multi-byte value is written little-endian.
 */
#include "unit_world.h"

#include <unordered_map>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "pe_writer.h"

namespace tarvo::test {

namespace {

constexpr std::uint64_t kHandleHigh = std::uint64_t{0x5EED} << 32;
constexpr std::uint64_t kFirstHandleIndex = 0x100;
constexpr std::uint64_t kKeyBase = std::uint64_t{0x1000} << 32;
constexpr std::array<std::uint8_t, 8> kRegistryMarker = {0x66, 0x64, 0x61, 0x5E, 0x66, 0x64, 0x61, 0x5E};
constexpr std::array<std::uint8_t, 8> kEconomyMarker = {0x6F, 0x72, 0x70, 0x5E, 0x67, 0x6C, 0x66, 0x60};

// Image layout of the fake build (RVAs).
constexpr std::uint32_t kDecoyGlobalRva = 0x2000;
constexpr std::uint32_t kHandleTableGlobalRva = 0x2008;
constexpr std::uint32_t kFunctionTableRva = 0x2100;
constexpr std::uint32_t kAccessorRva = 0x2200;
constexpr std::uint32_t kCalleeRva = 0x2300;

constexpr std::size_t kRegistryNodeBytes = 168;
constexpr std::size_t kInstanceNodeBytes = 160;
constexpr std::size_t kUnitObjectBytes = 2304;
constexpr std::size_t kAbilityNodeBytes = 160;
constexpr std::size_t kAbilityObjectBytes = 264;
constexpr std::size_t kItemObjectBytes = 2264;
constexpr std::size_t kResearchObjectBytes = 104;
constexpr std::size_t kPlayerObjectBytes = 2048;
constexpr std::size_t kPlayerSlotInObject = 0x100;
constexpr std::size_t kHandleObjectBytes = 216;
constexpr std::size_t kResourceRecordBytes = 224;
constexpr std::uint32_t kHeroFlags = 0x10;
constexpr std::uint32_t kIllusionBit = 0x40000000;

// A bump allocator over the heap bytes of the world, with a tail that grows
// down from the end (for objects that must end where readable memory ends).
class Heap {
public:
    // bytes_ starts zeroed, so every field not written reads 0; used_ grows from the front and
    // tail_ shrinks from the back, and the two may meet but never cross.
    Heap(std::uint64_t base, std::size_t size) : base_(base), bytes_(size), tail_(size) {}

    std::uint64_t alloc(std::size_t size) {
        // Each front block starts on a 16-byte boundary: with 20 bytes used, the next starts at
        // offset 32.
        std::size_t at = (used_ + 15) / 16 * 16;
        if (at + size > tail_) throw std::length_error("the unit world does not fit its heap");
        used_ = at + size;
        return base_ + at;
    }
    std::uint64_t alloc_tail(std::size_t size) {
        // Tail blocks take no alignment; the first one ends exactly at base + size.
        if (tail_ < used_ + size) throw std::length_error("the unit world does not fit its heap");
        tail_ -= size;
        return base_ + tail_;
    }

    void put_bytes(std::uint64_t address, const void* data, std::size_t n) {
        // Rejects any write not wholly inside [base, base + size), both for allocated blocks and
        // for the direct marker writes.
        if (address < base_ || address - base_ + n > bytes_.size()) throw std::out_of_range("write outside the heap");
        std::memcpy(bytes_.data() + (address - base_), data, n);
    }
    void put_u32(std::uint64_t address, std::uint32_t value) {
        std::uint8_t b[4];
        for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(value >> (8 * i));
        put_bytes(address, b, 4);
    }
    void put_u64(std::uint64_t address, std::uint64_t value) {
        std::uint8_t b[8];
        for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(value >> (8 * i));
        put_bytes(address, b, 8);
    }

    // Moves the bytes out; the heap must not be written after this.
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::uint64_t base_;
    std::vector<std::uint8_t> bytes_;
    std::size_t used_ = 0;
    std::size_t tail_;
};

std::vector<std::uint8_t> le_u32(std::uint32_t value) {
    std::vector<std::uint8_t> b(4);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return b;
}

std::vector<std::uint8_t> le_u64(std::uint64_t value) {
    std::vector<std::uint8_t> b(8);
    for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return b;
}

// The offset of the PE header (e_lfanew) of the images the PE writer makes.
std::uint32_t pe_header_offset() {
    std::vector<std::uint8_t> header = build_pe_image();
    // Reads the little-endian 32-bit word at offset 60 of a default-built image.
    return static_cast<std::uint32_t>(header[60] | header[61] << 8 | header[62] << 16 | header[63] << 24);
}

// node is the list node, object the data it points to at node+152, key the id written into both.
struct Instance {
    std::uint64_t node = 0;
    std::uint64_t object = 0;
    std::uint64_t key = 0;
};

class WorldBuilder {
public:
    WorldBuilder(const UnitWorld& world, const WorldPlace& place)
        : world_(world), place_(place), heap_(place.heap_base, place.heap_size) {}

    BuiltWorld build() {
        const WorldBuild& build = world_.build;
        // A lone registry node first: its marker is the lowest hit, and its list has one entry.
        if (world_.lone_registry_node) lone_registry_node();
        std::vector<std::uint64_t> registry_nodes;
        // Five nodes, one per entry of the registries table below; allocated before any instance,
        // they lie below all instances.
        for (int i = 0; i < 5; ++i) registry_nodes.push_back(heap_.alloc(kRegistryNodeBytes));

        // Must precede the players and heroes, which create handles; finish_handle_table lays out
        // the entry array after all of them.
        make_handle_table();
        std::vector<Instance> players = make_players();
        std::vector<Instance> research = make_research();
        std::vector<Instance> items;
        std::vector<Instance> units = make_units(items);
        // Ground items follow the heroes' carried items in the item registry's list.
        for (std::uint32_t i = 0; i < world_.ground_items; ++i) items.push_back(make_item({"gold", 0}));
        make_resources(players);

        link_instances(units, world_.unit_list_loops);
        link_instances(players, false);
        link_instances(research, false);
        link_instances(items, false);

        // The registry list: a registry without instances at its head, then the others.
        std::vector<std::pair<std::uint32_t, const std::vector<Instance>*>> registries = {
            {1000, nullptr},
            {build.player_registry_id, &players},
            {build.research_registry_id, &research},
            {build.unit_registry_id, &units},
            {build.item_registry_id, &items},
        };
        for (std::size_t i = 0; i < registry_nodes.size(); ++i) {
            std::uint64_t node = registry_nodes[i];
            heap_.put_bytes(node + 32, kRegistryMarker.data(), kRegistryMarker.size());
            // Links point at node+8: +16 holds the previous link and +24 the next. The first
            // node's previous link is its own, and the last node has no next link unless
            // registry_list_loops sends it back to node 1, past the empty head.
            heap_.put_u64(node + 16, i == 0 ? node + 8 : registry_nodes[i - 1] + 8);
            if (i + 1 < registry_nodes.size()) heap_.put_u64(node + 24, registry_nodes[i + 1] + 8);
            else if (world_.registry_list_loops) heap_.put_u64(node + 24, registry_nodes[1] + 8);
            // +44 holds the registry id and +160 the link of the first instance node, left 0 for
            // an empty registry.
            heap_.put_u32(node + 44, registries[i].first);
            const auto* list = registries[i].second;
            if (list && !list->empty()) heap_.put_u64(node + 160, list->front().node + 8);
        }

        // Runs after every make_handle call, so the entry array covers all handles.
        finish_handle_table();
        BuiltWorld built;
        built.place = place_;
        built.heap = heap_.take();
        built.lineup = lineup_;
        built.player_objects = player_objects_;
        built.resource_records = resource_records_;
        built.image_patches = image_patches();
        return built;
    }

private:
    // Keys are kKeyBase plus 16, 32, 48 and so on; the first is kKeyBase + 16.
    std::uint64_t next_key() { return kKeyBase + 16 * ++keys_; }

    // Node and object come from the front of the heap in that order; the key goes into node+40 and
    // object+24, the object address into node+152.
    Instance make_instance(std::size_t object_bytes) {
        Instance instance{heap_.alloc(kInstanceNodeBytes), heap_.alloc(object_bytes), next_key()};
        heap_.put_u64(instance.node + 40, instance.key);
        heap_.put_u64(instance.node + 152, instance.object);
        heap_.put_u64(instance.object + 24, instance.key);
        return instance;
    }

    void link_instances(const std::vector<Instance>& list, bool loop) {
        // Only forward links are written, at +24 and aimed at the next node's +8; with loop the
        // last node points back at the first, otherwise its link stays 0.
        for (std::size_t i = 0; i + 1 < list.size(); ++i) heap_.put_u64(list[i].node + 24, list[i + 1].node + 8);
        if (loop && !list.empty()) heap_.put_u64(list.back().node + 24, list.front().node + 8);
    }

    // Same marker and self-pointing previous link as a real registry node, but id 7 and no next
    // link, so a walk from it finds a one-entry list.
    void lone_registry_node() {
        std::uint64_t node = heap_.alloc(kRegistryNodeBytes);
        heap_.put_bytes(node + 32, kRegistryMarker.data(), kRegistryMarker.size());
        heap_.put_u64(node + 16, node + 8);
        heap_.put_u32(node + 44, 7);
    }

    // A handle whose entry object holds `value`.
    std::uint64_t make_handle(std::uint32_t value) {
        // The low bits hold the array index, starting at 0x100; the third handle made has index
        // 0x102.
        std::uint64_t handle = kHandleHigh | (kFirstHandleIndex + handle_values_.size());
        handle_values_.push_back({handle, value});
        return handle;
    }

    void make_handle_table() {
        table_object_ = heap_.alloc(256);
        // The decoy global in the image names this same junk table.
        junk_table_ = heap_.alloc(256);
        // A pointer word before the entry array pointer: it names no entry array.
        heap_.put_u64(table_object_ + 8, junk_table_);
    }

    void finish_handle_table() {
        // Indexes below 0x100 get zeroed 16-byte slots. Each used slot holds a 32-bit word at +0
        // and its handle object's address at +8; the object keeps the handle at +32 and the value
        // at +208.
        std::size_t entries = kFirstHandleIndex + handle_values_.size();
        std::uint64_t array = heap_.alloc(entries * 16);
        heap_.put_u64(table_object_ + world_.build.entry_array_offset, array);
        for (const auto& [handle, value] : handle_values_) {
            // Masking with 0x7FFFFFFF drops the high part and leaves the index.
            std::uint64_t index = handle & 0x7FFFFFFF;
            std::uint64_t object = heap_.alloc(kHandleObjectBytes);
            heap_.put_u32(array + index * 16, 0xFFFFFFFE);
            heap_.put_u64(array + index * 16 + 8, object);
            heap_.put_u64(object + 32, handle);
            heap_.put_u32(object + 208, value);
        }
    }

    std::vector<Instance> make_players() {
        std::vector<Instance> players;
        for (const WorldPlayer& player : world_.players) {
            Instance instance = make_instance(kPlayerObjectBytes);
            heap_.put_u32(instance.object + world_.build.actions_offset, player.actions);
            // The time value is reached through a handle stored 16 bytes into the time slot.
            heap_.put_u64(instance.object + world_.build.time_slot_offset + 16, make_handle(player.time));
            player_objects_.push_back(instance.object);
            MemPlayer slot;
            slot.color = player.color;
            // Teams alternate by color: even colors get team 0, odd ones team 1.
            slot.team = player.color % 2;
            slot.race = 1;
            slot.name = "Player" + std::to_string(player.color);
            slot.addr = instance.object + kPlayerSlotInObject;
            lineup_.push_back(slot);
            players.push_back(instance);
        }
        // Applied after all players exist; .at throws when a word names a player index beyond the
        // list.
        for (const PlayerWord& word : world_.player_words) {
            heap_.put_u32(players.at(word.player).object + word.offset, word.value);
        }
        return players;
    }

    std::vector<Instance> make_research() {
        std::vector<Instance> research;
        for (const WorldResearch& record : world_.research) {
            Instance instance = make_instance(kResearchObjectBytes);
            heap_.put_u32(instance.object + 88, record.player_index);
            heap_.put_u32(instance.object + 92, world_code(record.code));
            heap_.put_u32(instance.object + 96, record.level);
            research.push_back(instance);
        }
        return research;
    }

    // The first player whose color matches the owner gives the index; otherwise the neutral index
    // is used.
    std::uint32_t player_index_of(std::uint32_t owner) const {
        for (const WorldPlayer& player : world_.players) {
            if (player.color == owner) return player.player_index;
        }
        return world_.neutral_player_index;
    }

    void write_unit_fields(const Instance& unit, const std::string& code, std::uint32_t owner) {
        const WorldBuild& build = world_.build;
        heap_.put_u32(unit.object + build.type_id_offset, world_code(code));
        // Another build keeps something else where the type id usually is.
        if (build.type_id_offset != 0x70) heap_.put_u32(unit.object + 0x70, world_code("hpea"));
        heap_.put_u32(unit.object + build.owner_offset, owner);
        // With probe_fields the owner is also written at 0x58.
        if (build.probe_fields) heap_.put_u32(unit.object + 0x58, owner);
        if (build.player_index_offset) heap_.put_u32(unit.object + *build.player_index_offset, player_index_of(owner));
    }

    Instance make_item(const WorldItem& item) {
        Instance instance = make_instance(kItemObjectBytes);
        heap_.put_u32(instance.object + 112, world_code(item.code));
        // Charges go in the last 8 bytes of the 2264-byte item object.
        heap_.put_u32(instance.object + 2256, static_cast<std::uint32_t>(item.charges));
        return instance;
    }

    // An ability object of the unit; returns the object address.
    std::uint64_t ability_object(std::uint64_t unit_object, const std::string& code, bool at_tail = false) {
        // A tail object is 256 bytes and ends at the heap's end, so nothing readable lies past its
        // last byte.
        std::uint64_t object = at_tail ? heap_.alloc_tail(256) : heap_.alloc(kAbilityObjectBytes);
        heap_.put_u64(object + 104, unit_object);
        heap_.put_u32(object + 112, world_code(code));
        // Kept so that, with probe_fields, the list nodes can carry each ability's code.
        ability_codes_[object] = world_code(code);
        return object;
    }

    void make_ability_list(const Instance& unit, const std::vector<std::uint64_t>& objects) {
        // The head node, then one node per ability, circular through the head.
        std::vector<std::uint64_t> nodes{heap_.alloc(kAbilityNodeBytes)};
        for (std::uint64_t object : objects) {
            std::uint64_t node = heap_.alloc(kAbilityNodeBytes);
            heap_.put_u64(node + 152, object);
            if (world_.build.probe_fields) heap_.put_u32(node + 0x24, ability_codes_[object]);
            nodes.push_back(node);
        }
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            // Without ability_lists_cycle the head's previous link points at itself; with it, at
            // the last node. Next always wraps: with three abilities, node 3's next is the head.
            // Both links aim at the other node's +64.
            std::uint64_t previous = i == 0 ? nodes[0] : nodes[i - 1];
            std::uint64_t next = nodes[(i + 1) % nodes.size()];
            if (world_.ability_lists_cycle) previous = nodes[(i + nodes.size() - 1) % nodes.size()];
            heap_.put_u64(nodes[i] + 64, previous + 64);
            heap_.put_u64(nodes[i] + 72, next + 64);
        }
        // The unit's instance node names its first ability node.
        heap_.put_u64(unit.node, nodes.size() > 1 ? nodes[1] : nodes[0]);
    }

    Instance make_hero(const WorldHero& hero, std::vector<Instance>& items) {
        Instance unit = make_instance(kUnitObjectBytes);
        write_unit_fields(unit, hero.code, hero.owner);
        // The illusion bit joins the hero flag word only for illusions.
        std::uint32_t flags = kHeroFlags | (hero.illusion ? kIllusionBit : 0);
        heap_.put_u32(unit.object + world_.build.illusion_flag_offset, flags);
        if (world_.build.probe_fields) {
            std::uint64_t data = heap_.alloc(0x100);
            heap_.put_u64(data + 0x68, unit.object);
            // The data block points back at the unit at 0x68, and the unit holds it at 0x730, or
            // at 0x7a0 when hero_data_elsewhere.
            heap_.put_u64(unit.object + (hero.hero_data_elsewhere ? 0x7a0 : 0x730), data);
        }

        std::vector<std::uint64_t> abilities;
        abilities.push_back(ability_object(unit.object, "Aatk"));  // not a skill
        // Without experience, AHer goes to the heap tail, so its 256 bytes end where the heap ends
        // and the experience word at +256 lies past readable memory.
        std::uint64_t hero_ability = ability_object(unit.object, "AHer", !hero.experience.has_value());
        // +208 names the image's function table, or holds 0 when the world has no handle table.
        std::uint64_t function_table = world_.with_handle_table ? place_.image_base + kFunctionTableRva : 0;
        heap_.put_u64(hero_ability + 208, function_table);
        // The level is stored minus one behind a handle, so level 1 reads 0.
        heap_.put_u64(hero_ability + 224, make_handle(hero.level - 1));
        if (hero.experience) heap_.put_u32(hero_ability + 256, static_cast<std::uint32_t>(*hero.experience));
        abilities.push_back(hero_ability);
        for (const WorldSkill& skill : hero.skills) {
            std::uint64_t object = ability_object(unit.object, skill.code);
            heap_.put_u32(object + 156, skill.level_index);
            abilities.push_back(object);
        }
        abilities.push_back(ability_object(unit.object, "AIde"));  // an item's ability: not a skill

        std::uint64_t inventory = ability_object(unit.object, "AInv");
        std::uint64_t block = heap_.alloc(72);
        // Slots are 12 bytes apart in the 72-byte block; each gets an 8-byte word, which is the
        // carried item's key when the slot is filled.
        heap_.put_u64(inventory + 216, block);
        for (std::size_t slot = 0; slot < hero.items.size(); ++slot) {
            std::uint64_t word = slot % 2 == 0 ? 0 : ~std::uint64_t{0};  // the two forms of an empty slot
            if (hero.items[slot]) {
                Instance item = make_item(*hero.items[slot]);
                word = item.key;
                items.push_back(item);
            }
            heap_.put_u64(block + slot * 12, word);
        }
        if (world_.build.probe_fields) {
            std::uint32_t carried = 0;
            for (const auto& item : hero.items) carried += item ? 1 : 0;
            // The slot count goes at 0xd0 and the number of filled slots at 0xe0.
            heap_.put_u32(inventory + 0xd0, static_cast<std::uint32_t>(hero.items.size()));
            heap_.put_u32(inventory + 0xe0, carried);
        }
        abilities.push_back(inventory);
        make_ability_list(unit, abilities);
        return unit;
    }

    std::vector<Instance> make_units(std::vector<Instance>& items) {
        std::vector<Instance> units;
        // Heroes come first in the unit list, then each group's count of plain units.
        for (const WorldHero& hero : world_.heroes) units.push_back(make_hero(hero, items));
        for (const WorldUnits& group : world_.units) {
            for (std::uint32_t i = 0; i < group.count; ++i) {
                Instance unit = make_instance(kUnitObjectBytes);
                write_unit_fields(unit, group.code, group.owner);
                units.push_back(unit);
            }
        }
        return units;
    }

    void resource_record(std::uint64_t owner_link, std::uint32_t kind, std::uint32_t value) {
        std::uint64_t record = heap_.alloc(kResourceRecordBytes);
        // Each record carries the economy marker at +32, the owner's link (player node + 8) at
        // +88, the kind at +132 and the value at +216.
        heap_.put_bytes(record + 32, kEconomyMarker.data(), kEconomyMarker.size());
        heap_.put_u64(record + 88, owner_link);
        heap_.put_u32(record + 132, kind);
        heap_.put_u32(record + 216, value);
        resource_records_.push_back(record);
    }

    void make_resources(const std::vector<Instance>& players) {
        for (std::size_t i = 0; i < players.size(); ++i) {
            const WorldPlayer& player = world_.players[i];
            std::uint64_t link = players[i].node + 8;
            // Kinds 1, 2, 4 and 5 take gold, lumber, food cap and food used; kind 3 appears only
            // when kind_3_value is set.
            resource_record(link, 1, player.gold);
            resource_record(link, 2, player.lumber);
            resource_record(link, 4, player.food_cap);
            resource_record(link, 5, player.food_used);
            if (world_.kind_3_value) resource_record(link, 3, *world_.kind_3_value);
        }
        // Extra gold records all belong to the first player; .at throws when there is none.
        for (std::uint32_t gold : world_.spare_gold) resource_record(players.at(0).node + 8, 1, gold);
        // An owner link of 5 matches no player node.
        if (world_.stray_owner_record) resource_record(0x5, 1, 0);
        if (world_.edge_markers) {
            constexpr std::uint64_t kWindow = std::uint64_t{1} << 20;
            // One marker starts 4 bytes before the 1 MiB mark and so straddles it; the other fills
            // the heap's last 8 bytes. Both need a heap of at least 1 MiB plus 4 bytes, else
            // put_bytes throws.
            heap_.put_bytes(place_.heap_base + kWindow - 4, kEconomyMarker.data(), kEconomyMarker.size());
            heap_.put_bytes(place_.heap_base + place_.heap_size - 8, kEconomyMarker.data(), kEconomyMarker.size());
        }
    }

    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> image_patches() const {
        std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> patches;
        const std::uint64_t image = place_.image_base;
        // Offset 8 past the PE signature is the COFF header's time stamp field, which receives the
        // build stamp.
        patches.push_back({pe_header_offset() + 8, le_u32(world_.build.build_stamp)});
        patches.push_back({kDecoyGlobalRva, le_u64(junk_table_)});
        patches.push_back({kHandleTableGlobalRva, le_u64(table_object_)});
        std::vector<std::uint8_t> function_table(5 * 8, 0);
        std::vector<std::uint8_t> accessor_address = le_u64(image + kAccessorRva);
        // Offset 0x20 is the fifth of the five 8-byte slots; only it is filled, with the
        // accessor's absolute address.
        std::copy(accessor_address.begin(), accessor_address.end(), function_table.begin() + 0x20);
        patches.push_back({kFunctionTableRva, function_table});

        // A rel32 operand counts from the end of its instruction: the call occupies accessor bytes
        // 4 to 8 and so ends at +9, and the 7-byte load after it ends at +16.
        auto rel32 = [](std::uint32_t from_end, std::uint32_t target) {
            return le_u32(static_cast<std::uint32_t>(static_cast<std::int64_t>(target) - from_end));
        };
        // sub rsp, 28h; call callee; mov rax, [rip + decoy]; add rsp, 28h; ret
        std::vector<std::uint8_t> accessor = {0x48, 0x83, 0xEC, 0x28, 0xE8};
        auto call = rel32(kAccessorRva + 9, kCalleeRva);
        accessor.insert(accessor.end(), call.begin(), call.end());
        accessor.insert(accessor.end(), {0x48, 0x8B, 0x05});
        auto decoy = rel32(kAccessorRva + 16, kDecoyGlobalRva);
        accessor.insert(accessor.end(), decoy.begin(), decoy.end());
        accessor.insert(accessor.end(), {0x48, 0x83, 0xC4, 0x28, 0xC3});
        patches.push_back({kAccessorRva, accessor});
        // mov rax, [rip + handle table]; ret; or the game's callee, whose first
        // 18 bytes end in that load.
        std::vector<std::uint8_t> callee = {0x48, 0x8B, 0x05};
        if (world_.build.documented_callee) {
            callee = {0x8B, 0x51, 0x10, 0x4C, 0x8B, 0xC1, 0x8B, 0xC2, 0xC1, 0xE8, 0x1F, 0x84, 0xC0, 0x75, 0x2F, 0x48, 0x8B, 0x05};
        }
        // The load's displacement is its last 4 bytes, so the load ends at size + 4; with the
        // 3-byte form it counts from 0x2307 to 0x2008.
        auto table = rel32(kCalleeRva + static_cast<std::uint32_t>(callee.size()) + 4, kHandleTableGlobalRva);
        callee.insert(callee.end(), table.begin(), table.end());
        callee.push_back(0xC3);
        patches.push_back({kCalleeRva, callee});
        return patches;
    }

    // world_ is a reference, so the UnitWorld must outlive the builder.
    const UnitWorld& world_;
    WorldPlace place_;
    Heap heap_;
    std::uint64_t keys_ = 0;
    std::uint64_t table_object_ = 0;
    std::uint64_t junk_table_ = 0;
    // Handles in creation order with their values; finish_handle_table turns them into entries.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> handle_values_;
    std::vector<MemPlayer> lineup_;
    std::vector<std::uint64_t> player_objects_;
    std::vector<std::uint64_t> resource_records_;
    std::unordered_map<std::uint64_t, std::uint32_t> ability_codes_;  // ability object -> its code
};

}  // namespace

std::uint32_t world_code(const std::string& code) {
    // Codes other than four characters map to 0; otherwise the characters pack big-endian, so
    // "Aatk" becomes 0x4161746B.
    if (code.size() != 4) return 0;
    std::uint32_t id = 0;
    for (char c : code) id = id << 8 | static_cast<std::uint8_t>(c);
    return id;
}

BuiltWorld build_unit_world(const UnitWorld& world, const WorldPlace& place) {
    // A fresh builder per call, since one build spends its heap and lists.
    return WorldBuilder(world, place).build();
}

std::unique_ptr<MemoryImage> world_image(const WorldPlace& place) {
    auto image = std::make_unique<MemoryImage>();
    PeImageOptions options;
    // The image region holds the PE writer's image sized to image_size; the heap region spans
    // heap_size bytes at heap_base.
    options.size_of_image = place.image_size;
    image->add_region(place.image_base, build_pe_image(options), RegionKind::image);
    image->add_region(place.heap_base, place.heap_size);
    image->set_module(place.image_base, place.image_size);
    return image;
}

void write_world(MemoryImage& image, const BuiltWorld& built) {
    // Copies the whole heap, then every image patch over the image region.
    image.write(built.place.heap_base, built.heap);
    for (const auto& [rva, bytes] : built.image_patches) image.write(built.place.image_base + rva, bytes);
}

void write_world(FakeGame& game, const BuiltWorld& built, const BuiltWorld* before) {
    constexpr std::size_t kPage = 4096;
    constexpr std::size_t kMaxWrite = std::size_t{256} << 10;
    // A page needs writing when it differs from the same page of before, or, with no before, when
    // it holds any nonzero byte; the last page may be short. before->heap is read at the same
    // offsets, so it must be at least as long.
    auto page_needed = [&](std::size_t at) {
        std::size_t n = std::min(kPage, built.heap.size() - at);
        const std::uint8_t* now = built.heap.data() + at;
        if (before) return std::memcmp(now, before->heap.data() + at, n) != 0;
        return std::any_of(now, now + n, [](std::uint8_t b) { return b != 0; });
    };
    std::size_t at = 0;
    while (at < built.heap.size()) {
        if (!page_needed(at)) {
            at += kPage;
            continue;
        }
        // Runs of needed pages merge into writes of up to 256 KiB; 70 adjacent changed pages
        // become one 64-page write and one 6-page write.
        std::size_t end = at;
        while (end < built.heap.size() && end - at < kMaxWrite && page_needed(end)) end += kPage;
        // Clamps a run whose last page is short to the heap's end.
        end = std::min(end, built.heap.size());
        game.write(built.place.heap_base + at, std::span<const std::uint8_t>(built.heap.data() + at, end - at));
        at = end;
    }
    // Image patches are written every time, whatever changed.
    for (const auto& [rva, bytes] : built.image_patches) game.write(built.place.image_base + rva, bytes);
}

WorldPlace fake_game_place(FakeGame& game, std::size_t heap_size) {
    WorldPlace place;
    // The heap lies where the game allocates it, the image where the game reports its module.
    place.heap_base = game.allocate(heap_size);
    place.heap_size = heap_size;
    place.image_base = game.image_base();
    place.image_size = static_cast<std::uint32_t>(game.image_size());
    return place;
}

}  // namespace tarvo::test
