// --unitscan, the end of each hero's block: the hero's ability list (AHer is
// the level source, AInv the inventory), the item slots and the registries
// that name their items, and the documented chain from AHer to the level:
// the vtable in the handle field (+0xd0), the accessor in its slot +0x20, the
// accessor's prologue and callee, their rip-relative global loads, and the
// table entry that repeats the ability id.
#include <array>
#include <iterator>
#include <unordered_set>

#include <fmt/format.h>

#include "common/arithmetic.h"
#include "common/debug_form.h"
#include "common/little_endian.h"
#include "mem/mod/process_read.h"
#include "mem/units/game_codes.h"
#include "mem/units/object_lists.h"
#include "mem/unitscan/probe_texts.h"
#include "mem/unitscan/unit_walk.h"

namespace tarvo {

namespace {

// A bound on the rewind, so a back chain that never reaches a self-link still ends.
constexpr std::size_t kMaxRewindSteps = 4096;
constexpr std::size_t kMaxAbilityNodes = 128;
// Each node's link pair sits at +0x40: the back pointer there and the forward pointer at +0x48,
// each pointing at a neighbour's link field, so subtracting 0x40 gives the neighbour's node
// address.
constexpr std::uint64_t kAbilityLink = 0x40;
// Six slots are read from 96 bytes; at stride 16 the last u64 ends at 5*16+8 = 88, and at stride
// 12 it ends at 68, both inside the read.
constexpr std::size_t kSlotCount = 6;
constexpr std::size_t kSlotBytes = 96;
constexpr std::size_t kCodeBytes = 128;
constexpr std::size_t kBodyBytes = 48;
constexpr std::size_t kTableBytes = 256;
// The accessor's start is compared with these bytes; the code treats the four bytes after the last
// one as a signed displacement, and the callee is computed from the end of those nine bytes.
constexpr std::array<std::uint8_t, 5> kPrologue = {0x48, 0x83, 0xEC, 0x28, 0xE8};
// Compared only against the start of the callee; the result is reported and does not stop the
// global search.
constexpr std::array<std::uint8_t, 18> kCalleeBody = {0x8B, 0x51, 0x10, 0x4C, 0x8B, 0xC1, 0x8B, 0xC2, 0xC1,
                                                      0xE8, 0x1F, 0x84, 0xC0, 0x75, 0x2F, 0x48, 0x8B, 0x05};
// A match is taken as a seven-byte instruction whose bytes 3..6 hold a signed displacement from
// the instruction's end.
constexpr std::array<std::uint8_t, 3> kGlobalLoad = {0x48, 0x8B, 0x05};

// Nothing is returned when the word is unreadable or fourcc_text yields no text for it.
std::optional<std::string> fourcc_at(const GameClient& client, std::uint64_t address) {
    std::optional<std::uint32_t> value = read_process_u32(client, address);
    return value ? fourcc_text(*value) : std::nullopt;
}

// Reinterprets the u32 bits as signed, so 0xFFFFFFFF reads as -1.
std::optional<std::int32_t> i32_at(const GameClient& client, std::uint64_t address) {
    std::optional<std::uint32_t> value = read_process_u32(client, address);
    if (!value) return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

// The nodes of the ability list around `anchor`: rewound to the head, then
// forward; the head itself is not one of them.
std::vector<std::uint64_t> ability_nodes(const GameClient& client, std::uint64_t anchor) {
    // The rewind follows back pointers until one is unreadable, a link points at itself (taken as
    // the head), or the step bound is reached; the node reached last is the head.
    std::uint64_t head = anchor;
    for (std::size_t step = 0; step < kMaxRewindSteps; ++step) {
        std::optional<std::uint64_t> back = read_process_pointer(client, head + kAbilityLink);
        if (!back || *back == head + kAbilityLink) break;
        head = *back - kAbilityLink;
    }
    std::vector<std::uint64_t> nodes;
    // Seeding the set with the head means a forward walk that comes round to it stops there, and
    // the head is never added.
    std::unordered_set<std::uint64_t> seen{head};
    for (std::uint64_t current = head; nodes.size() < kMaxAbilityNodes;) {
        std::optional<std::uint64_t> link = read_process_pointer(client, current + kAbilityLink + 8);
        if (!link) break;
        std::uint64_t next = *link - kAbilityLink;
        // A self-link or any address already seen ends the walk, so a cyclic list produces each
        // node once.
        if (next == current || !seen.insert(next).second) break;
        nodes.push_back(next);
        current = next;
    }
    return nodes;
}

// Accepts 'A' followed by an uppercase letter, except names starting with "AI"; "AHbz" passes,
// while "Aloc" and "AInv" do not.
bool is_skill_name(const std::string& name) {
    return name.size() >= 2 && name[0] == 'A' && name[1] >= 'A' && name[1] <= 'Z' && !name.starts_with("AI");
}

// The objects of the last AHer and AInv entries met on the list, used afterwards for the items and
// the level chain.
struct HeroAbilities {
    std::optional<std::uint64_t> level_ability;
    std::optional<std::uint64_t> inventory;
};

void write_ability(std::string& report, const UnitWalk& walk, const ObjectSnapshot& hero, std::uint64_t node,
                   HeroAbilities& found) {
    auto out = std::back_inserter(report);
    const GameClient& client = walk.client;
    // The node holds the ability id at +0x24 and its object at +0x98.
    std::optional<std::string> id = fourcc_at(client, node + 0x24);
    std::optional<std::uint64_t> object = read_process_pointer(client, node + 0x98);
    if (!object) {
        fmt::format_to(out, "      {} no object\n", debug_quoted(id.value_or("????")));
        return;
    }
    std::optional<std::string> type = fourcc_at(client, *object + 0x70);
    // The node's id is preferred; the object's type at +0x70 is used only when the id has no text.
    const std::string name = id ? *id : type.value_or("????");
    // An unreadable back pointer compares unequal, so it prints "no ".
    bool back = read_process_pointer(client, *object + 0x68) == hero.object;
    fmt::format_to(out, "      {:<5} obj 0x{:012x} +0x{:x}={:<6} back={}", name, *object, 0x70,
                   debug_quoted(type.value_or("-")), back ? "yes" : "no ");
    if (name == "AHer") {
        fmt::format_to(out, " xp@0x{:x}={} order@0x{:x}={} lvlhandle@0x{:x}={}\n", 0x100,
                       debug_form(i32_at(client, *object + 0x100)), 0x230,
                       debug_form(read_process_u32(client, *object + 0x230)), 0xd0,
                       debug_form(read_process_pointer(client, *object + 0xd0)));
        // A later AHer on the same list replaces an earlier one.
        found.level_ability = object;
    } else if (name == "AInv") {
        std::optional<std::uint64_t> slots = read_process_pointer(client, *object + 0xd8);
        std::optional<std::string> slots_text =
            slots ? std::optional<std::string>(fmt::format("0x{:012x}", *slots)) : std::nullopt;
        fmt::format_to(out, " cap@0x{:x}={} slots@0x{:x}={} count@0x{:x}={}\n", 0xd0,
                       debug_form(read_process_u32(client, *object + 0xd0)), 0xd8, debug_form(slots_text), 0xe0,
                       debug_form(read_process_u32(client, *object + 0xe0)));
        found.inventory = object;
    } else if (is_skill_name(name)) {
        std::optional<std::uint32_t> level = read_process_u32(client, *object + 0x9c);
        // The stored value is shown plus one, with wraparound, so 0 prints as 1 and 0xFFFFFFFF as
        // 0.
        if (level) level = wrapping_add(*level, std::uint32_t{1});
        fmt::format_to(out, " level@0x{:x}={}\n", 0x9c, debug_form(level));
    } else {
        report += " not a skill, no level read\n";
    }
}

// Zero and all-ones words are treated as empty slots.
bool is_item_handle(std::uint64_t value) { return value != 0 && value != ~std::uint64_t{0}; }

void write_item_object(std::string& report, const UnitWalk& walk, std::size_t slot, std::uint64_t handle) {
    auto out = std::back_inserter(report);
    // Every registry's instance list is searched in order; the first instance whose handle equals
    // the slot word is printed, and the search stops there.
    for (const RegistryHolder& holder : walk.holders) {
        for (std::uint64_t node : walk_object_list(walk.client, holder.instance_list_head)) {
            auto instance = read_node_object(walk.client, node);
            if (!instance || instance->first != handle) continue;
            std::uint64_t object = instance->second;
            fmt::format_to(out, "    slot {}   : registry 0x{:x} obj 0x{:012x} id@0x{:x}={} charges@0x{:x}={}\n", slot,
                           holder.registry_id, object, 0x70, debug_form(fourcc_at(walk.client, object + 0x70)), 0x8d0,
                           debug_form(i32_at(walk.client, object + 0x8d0)));
            return;
        }
    }
    fmt::format_to(out, "    slot {}   : no object in any registry names this handle at +0x{:x}\n", slot, 0x18);
}

void write_items(std::string& report, const UnitWalk& walk, std::optional<std::uint64_t> inventory) {
    auto out = std::back_inserter(report);
    if (!inventory) {
        report += "    items    : no AInv on the ability list\n";
        return;
    }
    std::optional<std::uint64_t> slots = read_process_pointer(walk.client, *inventory + 0xd8);
    if (!slots) {
        report += "    items    : no slot array\n";
        return;
    }
    std::optional<std::vector<std::uint8_t>> bytes = read_process_bytes(walk.client, *slots, kSlotBytes);
    if (!bytes) {
        fmt::format_to(out, "    items    : slot array at 0x{:012x} unreadable\n", *slots);
        return;
    }
    // Both strides are printed for comparison; the raw bytes follow, so the layout can be judged
    // by eye.
    for (std::size_t stride : {12, 16}) {
        std::vector<std::string> entries;
        for (std::size_t i = 0; i < kSlotCount; ++i) {
            std::uint64_t value = load_le_u64(bytes->data() + i * stride);
            if (is_item_handle(value)) entries.push_back(fmt::format("{}:0x{:x}", i, value));
        }
        fmt::format_to(out, "    stride {:<2}: {} filled  {}\n", stride, entries.size(), fmt::join(entries, " "));
    }
    std::vector<std::string> hex = hex_byte_texts(*bytes);
    std::vector<std::string> groups;
    // Groups of 16 hex texts with no separator; the 96 bytes make six groups.
    for (std::size_t at = 0; at < hex.size(); at += 16) {
        groups.push_back(fmt::format("{}", fmt::join(hex.begin() + static_cast<std::ptrdiff_t>(at),
                                                     hex.begin() + static_cast<std::ptrdiff_t>(at + 16), "")));
    }
    fmt::format_to(out, "    raw      : {}\n", fmt::join(groups, " "));
    // Item lookups use only the 12-byte stride.
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        std::uint64_t value = load_le_u64(bytes->data() + i * 12);
        if (is_item_handle(value)) write_item_object(report, walk, i, value);
    }
}

// A global load's target and a label naming where it was found, such as "fn+0x1a" or "callee+0x8".
struct Global {
    std::string label;
    std::uint64_t target = 0;
};

bool in_image(const GameClient& client, std::uint64_t address) {
    // Subtracting before comparing avoids overflow in module_base + module_size.
    return address >= client.module_base && address - client.module_base < client.module_size;
}

// The targets of the 64-bit rip-relative loads in the code, inside the image.
void collect_globals(const GameClient& client, std::uint64_t code_address, const std::vector<std::uint8_t>& code,
                     const char* base, std::vector<Global>& globals) {
    // Every byte offset is tried, not just aligned ones; for code at 0x1000 with a match at i =
    // 0x10 and displacement -0x20, the target is 0x1017 - 0x20 = 0xff7.
    for (std::size_t i = 0; i + 7 <= code.size(); ++i) {
        if (!std::equal(kGlobalLoad.begin(), kGlobalLoad.end(), code.begin() + static_cast<std::ptrdiff_t>(i))) continue;
        auto displacement = static_cast<std::int32_t>(load_le_u32(code.data() + i + 3));
        std::uint64_t target = wrapping_add(code_address + i + 7, static_cast<std::uint64_t>(std::int64_t{displacement}));
        if (!in_image(client, target)) continue;
        // Targets are deduplicated across calls that share the list, so a target keeps the label
        // it was first found under.
        bool known = std::any_of(globals.begin(), globals.end(), [&](const Global& g) { return g.target == target; });
        if (!known) globals.push_back({fmt::format("{}+0x{:x}", base, i), target});
    }
}

bool starts_with_bytes(const std::vector<std::uint8_t>& bytes, std::span<const std::uint8_t> expected) {
    return bytes.size() >= expected.size() && std::equal(expected.begin(), expected.end(), bytes.begin());
}

// Every table entry, through every global, whose holder repeats the id; the number written.
std::size_t write_level_entries(std::string& report, const UnitWalk& walk, const std::vector<Global>& globals,
                                std::uint64_t id) {
    auto out = std::back_inserter(report);
    const GameClient& client = walk.client;
    // The table index is the id's low 31 bits; id 0x80000005 gives index 5.
    const std::uint64_t index = id & 0x7FFFFFFF;
    std::size_t matches = 0;
    for (const Global& global : globals) {
        std::optional<std::uint64_t> table = read_process_pointer(client, global.target);
        if (!table) continue;
        auto words = read_process_bytes_partial(client, *table, kTableBytes);
        if (!words) continue;
        // Each 8-byte word of up to 256 bytes behind the global is taken as an array of 16-byte
        // entries, read at array + index*16, with a tag at +0 and a holder pointer at +8.
        for (std::size_t o = 0; o + 8 <= words->size(); o += 8) {
            std::uint64_t array = load_le_u64(words->data() + o);
            if (!is_user_pointer(array)) continue;
            auto entry = read_process_bytes(client, wrapping_add(array, index * 16), 16);
            if (!entry) continue;
            auto tag = static_cast<std::int32_t>(load_le_u32(entry->data()));
            std::uint64_t holder = load_le_u64(entry->data() + 8);
            // A holder counts only if its u64 at +0x20 equals the full id, top bit included; an
            // unreadable holder does not match.
            if (read_process_u64(client, wrapping_add<std::uint64_t>(holder, 0x20)) != id) continue;
            std::optional<std::uint32_t> value = read_process_u32(client, wrapping_add<std::uint64_t>(holder, 0xd0));
            std::optional<std::uint32_t> level =
                value ? std::optional<std::uint32_t>(wrapping_add(*value, std::uint32_t{1})) : std::nullopt;
            fmt::format_to(out,
                           "    level    : {} -> global 0x{:012x} (rva 0x{:x}) table 0x{:012x} arr@+0x{:x} tag={} "
                           "holder 0x{:012x}\n",
                           global.label, global.target, global.target - client.module_base, *table, o,
                           debug_form(std::optional<std::int32_t>(tag)), holder);
            fmt::format_to(out, "    level    : value@+0xd0 = {}  => level {}\n", debug_form(value), debug_form(level));
            ++matches;
        }
    }
    return matches;
}

void write_level_chain(std::string& report, const UnitWalk& walk, std::optional<std::uint64_t> level_ability) {
    auto out = std::back_inserter(report);
    const GameClient& client = walk.client;
    if (!level_ability) {
        report += "    level    : no AHer on the ability list\n";
        return;
    }
    // The level ability keeps a vtable pointer at +0xd0 and the id at +0xe0.
    const std::uint64_t field = *level_ability + 0xd0;
    std::optional<std::uint64_t> vtable = read_process_pointer(client, field);
    if (!vtable) {
        report += "    level    : handle field holds no vtable\n";
        return;
    }
    std::optional<std::uint64_t> id = read_process_u64(client, *level_ability + 0xe0);
    // An unreadable id ends the chain without a line.
    if (!id) return;
    fmt::format_to(out, "    level    : field 0x{:012x} vtable 0x{:012x} (rva 0x{:x}{}) id 0x{:x}\n", field, *vtable,
                   *vtable - client.module_base, in_image(client, *vtable) ? "" : ", OUTSIDE the image", *id);
    std::optional<std::uint64_t> accessor = read_process_pointer(client, *vtable + 0x20);
    if (!accessor) {
        report += "    level    : no function at vtable+0x20\n";
        return;
    }
    auto code = read_process_bytes_partial(client, *accessor, kCodeBytes);
    if (!code) return;
    // Only the first 16 of up to 128 code bytes are printed.
    std::vector<std::string> first(hex_byte_texts(*code));
    first.resize(std::min<std::size_t>(first.size(), 16));
    fmt::format_to(out, "    level    : fn 0x{:012x} (rva 0x{:x}) {}\n", *accessor, *accessor - client.module_base,
                   fmt::join(first, " "));
    fmt::format_to(out, "    level    : documented prologue {}\n",
                   starts_with_bytes(*code, kPrologue) ? "matches" : "does NOT match");

    std::vector<Global> globals;
    // The accessor and its callee add their loads to one list, so a target found in both is listed
    // once under "fn".
    collect_globals(client, *accessor, *code, "fn", globals);
    if (code->size() >= 9 && starts_with_bytes(*code, kPrologue)) {
        auto displacement = static_cast<std::int32_t>(load_le_u32(code->data() + 5));
        // The callee lies nine bytes past the accessor plus the displacement; an accessor at
        // 0x140001000 with displacement 0x100 gives 0x140001109.
        std::uint64_t callee = wrapping_add(*accessor + 9, static_cast<std::uint64_t>(std::int64_t{displacement}));
        auto body = read_process_bytes_partial(client, callee, kBodyBytes);
        bool documented = body && starts_with_bytes(*body, kCalleeBody);
        fmt::format_to(out, "    level    : callee 0x{:012x} (rva 0x{:x}), documented body {}\n", callee,
                       callee - client.module_base, documented ? "matches" : "does NOT match");
        if (auto callee_code = read_process_bytes_partial(client, callee, kCodeBytes)) {
            collect_globals(client, callee, *callee_code, "callee", globals);
        }
    }
    // Without any global no table can be searched, so the chain ends here.
    if (globals.empty()) {
        report += "    level    : no rip-relative global load in the accessor\n";
        return;
    }
    fmt::format_to(out, "    level    : index {}, {} global(s)\n", *id & 0x7FFFFFFF, globals.size());
    if (write_level_entries(report, walk, globals, *id) == 0) {
        report += "    level    : no table entry repeats the id \u2014 chain not resolved\n";
    }
}

}  // namespace

void check_hero_abilities(std::string& report, const UnitWalk& walk, const ObjectSnapshot& hero) {
    // The hero's node holds the anchor into its ability list at +0x00.
    std::optional<std::uint64_t> anchor = read_process_pointer(walk.client, hero.node);
    if (!anchor) {
        report += "    abilities: no anchor at node+0x00\n";
        return;
    }
    std::vector<std::uint64_t> nodes = ability_nodes(walk.client, *anchor);
    fmt::format_to(std::back_inserter(report), "    abilities: anchor 0x{:012x}, {} node(s)\n", *anchor, nodes.size());
    HeroAbilities found;
    // The ability lines must come first, since they fill found, which the item and level sections
    // read.
    for (std::uint64_t node : nodes) write_ability(report, walk, hero, node, found);
    write_items(report, walk, found.inventory);
    write_level_chain(report, walk, found.level_ability);
}

}  // namespace tarvo
