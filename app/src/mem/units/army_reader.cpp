/*
 * Builds per-colour armies from a unit list in game memory: one ReadPass requests object reads in
 * batches, units are counted by type and owner, and heroes get skills, experience, inventory slot
 * words and a snapshot through their ability lists. The layout in UnitReaderState is checked and
 * extended as the read goes: an owner field that credits no workers discards it, while the
 * illusion flag, handle table, item registry and APM source are each searched for until found and
 * then kept. Later steps add hero levels and items, research levels, APM and resources to the
 * drafts, whose heroes and side records stay index-aligned. Finished armies, sorted by colour, are
 * cached in the state.
 */
#include "mem/units/army_reader.h"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "common/arithmetic.h"
#include "mem/mod/process_read.h"
#include "mem/units/byte_fields.h"
#include "mem/units/game_codes.h"
#include "mem/units/handle_table.h"
#include "mem/units/layout_search.h"
#include "mem/units/player_nodes.h"
#include "mem/units/resource_records.h"
#include "mem/unitscan/sort_routines.h"

namespace tarvo {

namespace {

// Ability list nodes link at +64 (previous) and +72 (next) to the +64 of the
// named node; +152 points at the ability object.
constexpr std::uint64_t kAbilityLinkOffset = 64;
// Bounds the backward walk to the list head, so a previous chain that never reaches a self link
// still ends after 4096 steps.
constexpr std::size_t kMaxAbilityRewind = 4096;
// The forward walk keeps at most this many nodes.
constexpr std::size_t kMaxAbilities = 128;

// Ability objects: +104 the unit object, +112 the ability id.
constexpr std::size_t kAbilityUnitOffset = 104;
constexpr std::size_t kAbilityIdOffset = 112;
// Offsets in the ability object: a skill's level at +156; for AHer the level field at +208 and
// experience at +256; for AInv a pointer at +216 to a 72-byte block of six 12-byte slots.
constexpr std::size_t kSkillLevelOffset = 156;
constexpr std::size_t kHeroLevelFieldOffset = 208;
constexpr std::size_t kInventoryBlockOffset = 216;
constexpr std::size_t kHeroExperienceOffset = 256;
constexpr std::size_t kInventoryBlockBytes = 72;
constexpr std::size_t kInventorySlots = 6;
constexpr std::size_t kInventorySlotStride = 12;

// Item objects: +112 the item code, +2256 its charges.
constexpr std::size_t kItemCodeOffset = 112;
constexpr std::size_t kItemChargesOffset = 2256;

// Research objects: +88 player index, +92 research code, +96 level.
constexpr std::size_t kResearchPlayerOffset = 88;
constexpr std::size_t kResearchCodeOffset = 92;
constexpr std::size_t kResearchLevelOffset = 96;

// What a hero carries through the read beside its army entry.
struct HeroSide {
    // Colour of the owning army, copied when the hero is read.
    std::uint32_t color = 0;
    // Inventory slot words from the AInv ability; they are the keys looked up among the item
    // registry's instances.
    std::vector<std::uint64_t> slot_words;
    // The first kUnitSnapshotBytes of the unit object; remove_illusions reads the illusion flag
    // from it.
    std::vector<std::uint8_t> snapshot;  // empty when unreadable
    // Address of the level field in the AHer ability object, used for the handle table search and
    // for resolving the hero's level.
    std::optional<std::uint64_t> level_field;
};

// An army being read, with one side record per hero (in hero order).
struct ArmyDraft {
    PlayerArmy army;
    // Index-aligned with army.heroes: any step that drops heroes must drop the same sides.
    std::vector<HeroSide> sides;
};

struct AbilityNode {
    std::uint64_t node = 0;
    std::optional<std::uint64_t> previous_link;
    std::optional<std::uint64_t> next_link;
    std::optional<std::uint64_t> object;
};

// One read of an ability node from its +64, where links point.
AbilityNode read_ability_node(const GameClient& client, std::uint64_t node) {
    AbilityNode read{node, {}, {}, {}};
    // One partial read covers both links at +64 and +72 and the object pointer at +152: 152 + 8 -
    // 64 = 96 bytes.
    auto bytes = read_process_bytes_partial(client, node + kAbilityLinkOffset, 152 + 8 - kAbilityLinkOffset);
    if (!bytes) return read;
    read.previous_link = pointer_at(*bytes, 0);
    read.next_link = pointer_at(*bytes, 8);
    read.object = pointer_at(*bytes, 152 - kAbilityLinkOffset);
    return read;
}

// The ability nodes of a unit's list, from the node its instance node names:
// back to the list head, then forward; the node the forward walk starts at is
// not part of the result.
std::vector<AbilityNode> collect_ability_nodes(const GameClient& client, std::uint64_t start) {
    std::uint64_t node = start;
    for (std::size_t step = 0; step < kMaxAbilityRewind; ++step) {
        auto previous = read_ability_node(client, node).previous_link;
        // A node whose previous link points at its own +64 is the head; an unreadable link also
        // ends the rewind, leaving the walk at the last node reached.
        if (!previous || *previous == node + kAbilityLinkOffset) break;
        node = *previous - kAbilityLinkOffset;
    }
    std::vector<AbilityNode> collected;
    std::unordered_set<std::uint64_t> seen;
    AbilityNode current = read_ability_node(client, node);
    // Ends at a self-linked node, at a node already collected, or at 128 nodes.
    while (collected.size() < kMaxAbilities) {
        if (!current.next_link || *current.next_link == current.node + kAbilityLinkOffset) break;
        std::uint64_t next = *current.next_link - kAbilityLinkOffset;
        // The start node is not in seen, so a ring that leads back to it collects it once before
        // the repeat ends the walk.
        if (!seen.insert(next).second) break;
        current = read_ability_node(client, next);
        collected.push_back(current);
    }
    return collected;
}

// The inventory slot words: the 8-byte words of the 6 slots that are neither 0
// nor all ones.
std::vector<std::uint64_t> read_inventory_slots(const GameClient& client, std::uint64_t block) {
    std::vector<std::uint64_t> words;
    auto bytes = read_process_bytes(client, block, kInventoryBlockBytes);
    if (!bytes) return words;
    for (std::size_t slot = 0; slot < kInventorySlots; ++slot) {
        // Slots start every 12 bytes, so the last word ends at byte 68 of the 72 read.
        std::uint64_t word = *u64_at(*bytes, slot * kInventorySlotStride);
        // Zero and all-ones words are skipped as empty slots.
        if (word != 0 && word != ~std::uint64_t{0}) words.push_back(word);
    }
    return words;
}

// A hero's skills, experience, level field and inventory from its ability list.
void read_hero_abilities(ReadPass& pass, const InstanceNode& node, std::uint64_t unit_object, ArmyHero& hero,
                         HeroSide& side) {
    // A hero whose first word is missing or fails is_user_pointer keeps no skills, experience or
    // inventory.
    if (!node.first_word || !is_user_pointer(*node.first_word)) return;
    // The instance node's first word is the address of an ability node itself
    // (not a link to its +64).
    std::vector<AbilityNode> abilities = collect_ability_nodes(pass.client(), *node.first_word);
    std::vector<std::uint64_t> objects;
    for (const AbilityNode& ability : abilities) {
        if (ability.object) objects.push_back(*ability.object);
    }
    // Asks the pass for all ability objects up to the end of their ids at once, before each is
    // examined below.
    pass.read_objects(objects, kAbilityIdOffset + 4);
    for (const AbilityNode& ability : abilities) {
        if (!ability.object) continue;
        const std::uint64_t object = *ability.object;
        auto head = pass.object_bytes(object, kAbilityIdOffset + 4);
        // Abilities whose +104 does not name this unit's object are skipped, so nodes of other
        // units met on the list add nothing.
        if (!head || pointer_at(*head, kAbilityUnitOffset) != unit_object) continue;
        auto code = fourcc_text(*u32_at(*head, kAbilityIdOffset));
        if (!code) continue;
        if (*code == "AHer") {
            auto bytes = pass.object_bytes(object, kHeroExperienceOffset + 4);
            // A later AHer node replaces the experience; when its object is unreadable the
            // experience is left empty rather than stale.
            hero.experience.reset();
            if (bytes) hero.experience = static_cast<std::int32_t>(*u32_at(*bytes, kHeroExperienceOffset));
            // Set even when experience could not be read: the level is resolved later through this
            // address.
            side.level_field = object + kHeroLevelFieldOffset;
        } else if (*code == "AInv") {
            // A later AInv node replaces the slot words; an unreadable block leaves none.
            side.slot_words.clear();
            auto bytes = pass.object_bytes(object, kInventoryBlockOffset + 8);
            auto block = bytes ? pointer_at(*bytes, kInventoryBlockOffset) : std::nullopt;
            if (block) side.slot_words = read_inventory_slots(pass.client(), *block);
        } else if (is_skill_code(*code)) {
            auto bytes = pass.object_bytes(object, kSkillLevelOffset + 4);
            if (!bytes) continue;
            // The stored level plus one, saturating: a stored 2 gives level 3, and the maximum u32
            // stays the maximum.
            std::uint32_t level = saturating_add(*u32_at(*bytes, kSkillLevelOffset), std::uint32_t{1});
            hero.skills.push_back({*code, level});
        }
    }
}

// Finds the draft of a colour or appends one, so drafts hold one entry per colour in first-seen
// order; the returned reference holds only until the next append.
ArmyDraft& army_of(std::vector<ArmyDraft>& drafts, std::uint32_t color) {
    auto found = std::find_if(drafts.begin(), drafts.end(), [&](const ArmyDraft& d) { return d.army.color == color; });
    if (found != drafts.end()) return *found;
    drafts.push_back({});
    drafts.back().army.color = color;
    return drafts.back();
}

// Null when no draft has the colour; callers then drop the value.
PlayerArmy* first_army_of(std::vector<ArmyDraft>& drafts, std::uint32_t color) {
    for (ArmyDraft& draft : drafts) {
        if (draft.army.color == color) return &draft.army;
    }
    return nullptr;
}

// Workers are only counted, other non-hero units are counted by code in first-seen order, and each
// hero gets its own entry with a side record.
std::vector<ArmyDraft> read_units_and_heroes(ReadPass& pass, const UnitLayout& layout, std::uint64_t head) {
    std::vector<ArmyDraft> drafts;
    // Each unit object is read past both the type id and the owner u32; e.g. offsets 0x30 and 0x5C
    // need 0x60 bytes.
    const std::size_t fields_end = std::max(layout.type_id_offset, layout.owner_offset) + 4;
    const std::vector<InstanceNode>& nodes = pass.instances(head);
    // Requests the objects of every node before the per-node confirm calls below.
    pass.read_objects_to_confirm(nodes);
    for (const InstanceNode& node : nodes) {
        auto instance = pass.confirm(node);
        // An owner gets a draft only when one of its units is confirmed, readable and has a code
        // fourcc_text accepts.
        if (!instance) continue;
        auto bytes = pass.object_bytes(instance->object, fields_end);
        if (!bytes) continue;
        auto code = fourcc_text(*u32_at(*bytes, layout.type_id_offset));
        if (!code) continue;
        ArmyDraft& draft = army_of(drafts, *u32_at(*bytes, layout.owner_offset));
        PlayerArmy& army = draft.army;
        // Worker codes are tested before hero codes, so a code both tests accept is counted as a
        // worker.
        if (is_worker_code(*code)) {
            ++army.workers;
        } else if (!is_hero_code(*code)) {
            auto entry = std::find_if(army.units.begin(), army.units.end(),
                                      [&](const CodeCount& c) { return c.code == *code; });
            if (entry != army.units.end()) ++entry->count;
            else army.units.push_back({*code, 1});
        } else {
            ArmyHero hero;
            hero.code = *code;
            HeroSide side;
            side.color = army.color;
            // Heroes are kept even when the snapshot cannot be read; the snapshot then stays
            // empty.
            if (auto snapshot = pass.object_bytes(instance->object, kUnitSnapshotBytes)) {
                side.snapshot.assign(snapshot->begin(), snapshot->end());
            }
            read_hero_abilities(pass, node, instance->object, hero, side);
            army.heroes.push_back(std::move(hero));
            draft.sides.push_back(std::move(side));
        }
    }
    return drafts;
}

// True when any lineup player has this colour.
bool is_lineup_color(const std::vector<MemPlayer>& lineup, std::uint32_t color) {
    return std::any_of(lineup.begin(), lineup.end(), [&](const MemPlayer& p) { return p.color == color; });
}

// True when the owner field gives units to lineup players but workers to none
// of them: then it is not the owner field.
bool attributes_no_workers(const std::vector<ArmyDraft>& drafts, const std::vector<MemPlayer>& lineup) {
    // Only lineup colours count. E.g. lineup colours 0 and 1 that both have units but no workers
    // give true; no units at all gives false.
    bool any_workers = false;
    bool any_units = false;
    for (const ArmyDraft& draft : drafts) {
        if (!is_lineup_color(lineup, draft.army.color)) continue;
        any_workers |= draft.army.workers > 0;
        any_units |= !draft.army.units.empty();
    }
    return !any_workers && any_units;
}

// Drops illusions: heroes of one colour with the same code are told apart by
// the illusion flag, found from such pairs; without it the first one stays.
void remove_illusions(UnitReaderState& state, std::vector<ArmyDraft>& drafts) {
    // Each pair points at two snapshots of same-colour, same-code heroes; the pointers stay valid
    // because drafts are not changed until the flag search is done.
    std::vector<std::pair<const Snapshot*, const Snapshot*>> pairs;
    for (const ArmyDraft& draft : drafts) {
        const auto& heroes = draft.army.heroes;
        for (std::size_t i = 0; i < heroes.size(); ++i) {
            for (std::size_t j = i + 1; j < heroes.size(); ++j) {
                if (heroes[i].code == heroes[j].code) pairs.push_back({&draft.sides[i].snapshot, &draft.sides[j].snapshot});
            }
        }
    }
    // With no same-code pair in any colour nothing is dropped, even when the flag offset is
    // already known.
    if (pairs.empty()) return;

    UnitLayout& layout = *state.layout;
    // The flag offset is searched only while the layout lacks it; once found it stays in the
    // layout for later reads.
    if (!layout.illusion_flag_offset) {
        if (auto offset = find_illusion_flag_offset(pairs)) {
            layout.illusion_flag_offset = *offset;
            log_unit_reader(state, fmt::format("mem: illusion flag at +0x{:x}\n", *offset));
        }
    }

    for (ArmyDraft& draft : drafts) {
        const auto& all = draft.army.heroes;
        std::vector<bool> illusion(all.size(), false);
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (layout.illusion_flag_offset) {
                auto flags = u32_at(draft.sides[i].snapshot, *layout.illusion_flag_offset);
                // A hero counts as an illusion when the u32 at the flag offset in its snapshot has
                // bit 0x40000000 set.
                illusion[i] = flags && (*flags & 0x40000000) != 0;
            } else {
                // Without an offset every hero repeating an earlier code of its colour goes:
                // heroes X, Y, X keep X and Y.
                auto earlier_end = all.begin() + static_cast<std::ptrdiff_t>(i);
                illusion[i] = std::any_of(all.begin(), earlier_end,
                                          [&](const ArmyHero& earlier) { return earlier.code == all[i].code; });
            }
        }
        std::vector<ArmyHero> heroes;
        std::vector<HeroSide> sides;
        // Heroes and sides are rebuilt together so they stay index-aligned.
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (illusion[i]) continue;
            heroes.push_back(std::move(draft.army.heroes[i]));
            sides.push_back(std::move(draft.sides[i]));
        }
        draft.army.heroes = std::move(heroes);
        draft.sides = std::move(sides);
    }
}

// Searches in draft order, then hero order; drafts are sorted by colour by then, so the lowest
// colour's first match wins.
const HeroSide* first_side(const std::vector<ArmyDraft>& drafts, bool (*wanted)(const HeroSide&)) {
    for (const ArmyDraft& draft : drafts) {
        for (const HeroSide& side : draft.sides) {
            if (wanted(side)) return &side;
        }
    }
    return nullptr;
}

// Needs a hero with a level field; once a table is found it stays in the layout and later calls
// return at once.
void search_handle_table_once(UnitReaderState& state, const GameClient& client, const std::vector<ArmyDraft>& drafts) {
    UnitLayout& layout = *state.layout;
    if (layout.handle_table_address) return;
    const HeroSide* hero = first_side(drafts, [](const HeroSide& s) { return s.level_field.has_value(); });
    if (!hero) return;
    auto found = search_handle_table(client, *hero->level_field);
    if (!found) return;
    layout.handle_table_address = found->address;
    layout.entry_array_offset = found->entry_array_offset;
    // The log gives the table address relative to the module base.
    log_unit_reader(state, fmt::format("mem: handle table at rva 0x{:x}, entry array at +0x{:x}\n",
                                       found->address - client.module_base, found->entry_array_offset));
}

// Finds the registry whose confirmed instances include a key equal to the first slot word of the
// first hero with any slot word, and keeps its id in the layout.
void search_item_registry_once(UnitReaderState& state, ReadPass& pass, const std::vector<ArmyDraft>& drafts) {
    UnitLayout& layout = *state.layout;
    if (layout.item_registry_id) return;
    const HeroSide* hero = first_side(drafts, [](const HeroSide& s) { return !s.slot_words.empty(); });
    if (!hero) return;
    const std::uint64_t first_slot = hero->slot_words.front();
    // Confirms the instance lists of all registries before scanning them.
    pass.confirm_lists(list_heads(state.registry_entries));
    for (const RegistryEntry& entry : state.registry_entries) {
        if (entry.instance_list_head == 0) continue;
        for (const ConfirmedInstance& instance : pass.confirmed_instances(entry.instance_list_head)) {
            if (instance.key != first_slot) continue;
            layout.item_registry_id = entry.registry_id;
            log_unit_reader(state, fmt::format("mem: item registry is 0x{:x}\n", entry.registry_id));
            return;
        }
    }
}

// Looks the slot word up among the (key, object) pairs; no match, an unreadable object or a code
// fourcc_text rejects gives no item.
std::optional<HeroItem> item_in_slot(ReadPass& pass, const ItemPairs& items, std::uint64_t slot_word) {
    auto item = std::find_if(items.begin(), items.end(), [&](const auto& pair) { return pair.first == slot_word; });
    if (item == items.end()) return std::nullopt;
    auto head = pass.object_bytes(item->second, kItemCodeOffset + 4);
    if (!head) return std::nullopt;
    auto code = fourcc_text(*u32_at(*head, kItemCodeOffset));
    if (!code) return std::nullopt;
    // Charges are read separately at +2256; an unreadable value becomes 0, and the u32 is taken as
    // signed.
    auto charges = read_process_u32(pass.client(), item->second + kItemChargesOffset);
    return HeroItem{*code, static_cast<std::int32_t>(charges.value_or(0))};
}

// Adds hero levels and items. Items need the item registry id and its entry among the registry
// entries; without both, heroes get levels only.
void read_levels_and_items(const UnitReaderState& state, ReadPass& pass, std::vector<ArmyDraft>& drafts) {
    const UnitLayout& layout = *state.layout;
    ItemPairs items;
    bool have_items = false;
    if (layout.item_registry_id) {
        auto entry = std::find_if(state.registry_entries.begin(), state.registry_entries.end(),
                                  [&](const RegistryEntry& e) { return e.registry_id == *layout.item_registry_id; });
        if (entry != state.registry_entries.end()) {
            // Set even when the registry has no confirmed instances; each slot word then finds no
            // item.
            have_items = true;
            for (const ConfirmedInstance& instance : pass.confirmed_instances(entry->instance_list_head)) {
                items.push_back({instance.key, instance.object});
            }
        }
    }
    for (ArmyDraft& draft : drafts) {
        for (std::size_t i = 0; i < draft.army.heroes.size(); ++i) {
            ArmyHero& hero = draft.army.heroes[i];
            const HeroSide& side = draft.sides[i];
            if (side.level_field) {
                // The level field's handle names an object holding the level minus one.
                if (auto value = resolve_slot_handle(pass.client(), *side.level_field, layout)) {
                    // E.g. a resolved 4 gives level 5; an unresolved handle leaves the level
                    // empty.
                    hero.level = saturating_add(*value, std::uint32_t{1});
                }
            }
            if (!have_items) continue;
            for (std::uint64_t word : side.slot_words) {
                if (auto item = item_in_slot(pass, items, word)) hero.items.push_back(std::move(*item));
            }
        }
    }
}

// One research found in a registry, with its owner already mapped from its player index.
struct ResearchRecord {
    std::string code;
    std::uint32_t owner = 0;
    std::uint32_t level = 0;
};

// Precondition: the layout has player_index_offset, which read_armies checks before calling.
void read_upgrades(const UnitReaderState& state, ReadPass& pass, std::uint64_t unit_list_head,
                   std::vector<ArmyDraft>& drafts) {
    const UnitLayout& layout = *state.layout;
    const std::size_t player_index_offset = *layout.player_index_offset;
    // Which owner each player index belongs to, from the units: the first unit of an index counts.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> owner_of_index;
    const std::size_t fields_end = std::max(player_index_offset, layout.owner_offset) + 4;
    for (const ConfirmedInstance& instance : pass.confirmed_instances(unit_list_head)) {
        auto bytes = pass.object_bytes(instance.object, fields_end);
        if (!bytes) continue;
        std::uint32_t index = *u32_at(*bytes, player_index_offset);
        bool known = std::any_of(owner_of_index.begin(), owner_of_index.end(),
                                 [&](const auto& pair) { return pair.first == index; });
        // The first unit read with an index decides its owner; later units with that index are not
        // compared.
        if (!known) owner_of_index.push_back({index, *u32_at(*bytes, layout.owner_offset)});
    }

    // Research records live in one registry, whose id differs between builds:
    // the registry that yields the most of them.
    std::vector<ResearchRecord> best;
    pass.confirm_lists(list_heads(state.registry_entries));
    for (const RegistryEntry& entry : state.registry_entries) {
        if (entry.instance_list_head == 0) continue;
        std::vector<ResearchRecord> records;
        for (const ConfirmedInstance& instance : pass.confirmed_instances(entry.instance_list_head)) {
            auto bytes = pass.object_bytes(instance.object, kResearchLevelOffset + 4);
            if (!bytes) continue;
            auto code = fourcc_text(*u32_at(*bytes, kResearchCodeOffset));
            // Only codes beginning with 'R' are taken, and only for player indexes some unit has.
            if (!code || (*code)[0] != 'R') continue;
            std::uint32_t index = *u32_at(*bytes, kResearchPlayerOffset);
            auto owner = std::find_if(owner_of_index.begin(), owner_of_index.end(),
                                      [&](const auto& pair) { return pair.first == index; });
            if (owner == owner_of_index.end()) continue;
            records.push_back({*code, owner->second, *u32_at(*bytes, kResearchLevelOffset)});
        }
        // Only strictly more records replace the best, so on a tie the earlier registry wins;
        // registries yielding 3 and 5 records keep the 5.
        if (records.size() > best.size()) best = std::move(records);
    }
    for (ResearchRecord& record : best) {
        // Records whose owner has no army are dropped.
        if (PlayerArmy* army = first_army_of(drafts, record.owner)) {
            army->upgrades.push_back({std::move(record.code), record.level});
        }
    }
}

// Remaps player nodes when the lineup's (colour, address) pairs change or no node was mapped yet,
// so an empty mapping is retried on every call.
void map_players_and_watch_apm(UnitReaderState& state, ReadPass& pass, const std::vector<MemPlayer>& lineup) {
    std::vector<std::pair<std::uint32_t, std::uint64_t>> key;
    for (const MemPlayer& player : lineup) key.push_back({player.color, player.addr});
    if (key != state.lineup_key || state.player_nodes.empty()) {
        state.player_nodes = map_player_nodes(pass, state.registry_entries, lineup);
        state.lineup_key = std::move(key);
        if (!state.player_nodes.empty()) {
            log_unit_reader(state, fmt::format("mem: player nodes mapped for {} slot(s)\n", state.player_nodes.size()));
        }
    }

    UnitLayout& layout = *state.layout;
    // The APM source is watched for only until found, and only with a handle table and at least
    // two player nodes.
    if (layout.apm_source || !layout.handle_table_address || state.player_nodes.size() < 2) return;
    ApmWatchSample sample = take_apm_sample(pass.client(), state.player_nodes, layout);
    // Each call takes a new sample and hands it to watch_apm_source with the sample kept in the
    // state; a returned source is stored in the layout, which ends the watching.
    if (auto source = watch_apm_source(state.apm_watch_sample, std::move(sample))) {
        layout.apm_source = *source;
        log_unit_reader(state, fmt::format("mem: apm from actions +0x{:x} and the handle at +0x{:x}, confirmed by watching\n",
                                           source->actions_offset, source->handle_slot_offset));
    }
}

// APM for each player node that has an army, from its action count and a time resolved through its
// handle slot.
void read_apm(const UnitReaderState& state, const GameClient& client, std::vector<ArmyDraft>& drafts) {
    const UnitLayout& layout = *state.layout;
    if (!layout.apm_source) return;
    for (const PlayerNode& node : state.player_nodes) {
        PlayerArmy* army = first_army_of(drafts, node.color);
        if (!army) continue;
        auto actions = read_process_u32(client, node.object + layout.apm_source->actions_offset);
        if (!actions || !layout.handle_table_address) continue;
        auto time = resolve_slot_handle(client, node.object + layout.apm_source->handle_slot_offset, layout);
        if (!time) continue;
        // A zero time clears APM instead of dividing by it.
        if (*time == 0) {
            army->apm.reset();
        } else {
            // Computed in 64 bits and saturated to u32: 300 actions over a time of 60000 give 300
            // * 6000 / 60000 = 30.
            army->apm = saturating_cast<std::uint32_t>(std::uint64_t{*actions} * 6000 / *time);
        }
    }
}

// A later record of one colour and kind overwrites an earlier one.
void apply_resources(const std::vector<ResourceValue>& values, std::vector<ArmyDraft>& drafts) {
    for (const ResourceValue& resource : values) {
        PlayerArmy* army = first_army_of(drafts, resource.color);
        if (!army) continue;
        // Kinds 1, 2, 4 and 5 fill gold, lumber, food cap and food used; any other kind is
        // ignored.
        switch (resource.kind) {
            case 1: army->gold = resource.value; break;
            case 2: army->lumber = resource.value; break;
            case 4: army->food_cap = resource.value; break;
            case 5: army->food_used = resource.value; break;
        }
    }
}

}  // namespace

// Uses a pass of its own for this one lookup.
std::optional<HeroItem> read_item_entry(const ItemPairs& items, const GameClient& client, std::uint64_t slot_word) {
    ReadPass pass(client);
    return item_in_slot(pass, items, slot_word);
}

// Precondition: state.layout is set. Returns the armies by colour and caches them, or returns none
// after discarding the layout and the cache when the owner field fails the worker test.
std::vector<PlayerArmy> read_armies(UnitReaderState& state, const GameClient& client, std::uint64_t unit_list_head,
                                    const std::vector<MemPlayer>& lineup) {
    const UnitLayout& layout = *state.layout;
    // Unit objects are read once as far as any field of the read needs.
    std::size_t unit_fields_end = std::max(layout.type_id_offset, layout.owner_offset) + 4;
    if (layout.player_index_offset) unit_fields_end = std::max(unit_fields_end, *layout.player_index_offset + 4);
    // Each unit object is read at least kMinObjectRead bytes and as far as the type, owner and
    // player index fields need.
    ReadPass pass(client, std::max(kMinObjectRead, unit_fields_end));

    std::vector<ArmyDraft> drafts = read_units_and_heroes(pass, layout, unit_list_head);
    for (ArmyDraft& draft : drafts) sort_name_counts_by_count_desc(draft.army.units);
    // Sorted by colour before the hero searches, so first_side prefers the lowest colour.
    std::stable_sort(drafts.begin(), drafts.end(),
                     [](const ArmyDraft& a, const ArmyDraft& b) { return a.army.color < b.army.color; });

    if (attributes_no_workers(drafts, lineup)) {
        log_unit_reader(state, fmt::format("mem: discarding the unit layout — registry 0x{:x}, owner +0x{:x} attributes "
                                           "units but no workers to any slot\n",
                                           layout.unit_registry_id, layout.owner_offset));
        // After the reset the next call needs a new layout; this call returns before any later
        // step dereferences it.
        state.layout.reset();
        state.cached_armies.clear();
        return {};
    }

    // Illusions go before the searches and reads below, so only kept heroes supply level fields,
    // slot words and items.
    remove_illusions(state, drafts);
    search_handle_table_once(state, client, drafts);
    search_item_registry_once(state, pass, drafts);
    read_levels_and_items(state, pass, drafts);
    if (state.layout->player_index_offset) read_upgrades(state, pass, unit_list_head, drafts);
    // Player nodes are mapped before read_apm, which walks them.
    map_players_and_watch_apm(state, pass, lineup);
    read_apm(state, client, drafts);
    // Resource records name their owner by player node; without nodes none can be told.
    apply_resources(read_resource_values(state, client), drafts);

    std::vector<PlayerArmy> armies;
    for (ArmyDraft& draft : drafts) {
        sort_name_values_by_name(draft.army.upgrades);
        armies.push_back(std::move(draft.army));
    }
    // The cache keeps a copy; the caller gets its own vector.
    state.cached_armies = armies;
    return armies;
}

}  // namespace tarvo
