/*
 * Builds MemoryPatch lists of little-endian writes that lay out player slot records, their shared
 * pointer, a watched value and name pointers, then replays the writes into a MemoryImage or a
 * FakeGame. The field helpers fill SlotFields, and put_slot_fields puts the six fields at fixed
 * offsets below the race field. build_slot_group gives each slot its own kSlotAreaBytes area and
 * gathers the writes and slot addresses into one SlotGroup. Writes are applied in the order they
 * were added, so a later write to the same bytes wins.
 */
#include "slot_scenario.h"

#include <stdexcept>

#include "mem/mod/slot_record.h"

namespace tarvo::test {

namespace {

std::vector<std::uint8_t> little_endian(std::uint64_t value, int size) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // The low byte comes first: 0x11223344 with size 4 gives 44 33 22 11.
    for (int i = 0; i < size; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

}  // namespace

MemoryPatch& MemoryPatch::bytes(std::uint64_t address, std::vector<std::uint8_t> bytes) {
    writes_.push_back({address, std::move(bytes)});
    return *this;
}

MemoryPatch& MemoryPatch::u32(std::uint64_t address, std::uint32_t value) {
    return bytes(address, little_endian(value, 4));
}

MemoryPatch& MemoryPatch::u64(std::uint64_t address, std::uint64_t value) {
    return bytes(address, little_endian(value, 8));
}

MemoryPatch& MemoryPatch::cstring(std::uint64_t address, std::string_view text) {
    std::vector<std::uint8_t> data(text.begin(), text.end());
    data.push_back(0);
    return bytes(address, std::move(data));
}

MemoryPatch& MemoryPatch::append(const MemoryPatch& other) {
    // The other patch's writes go after this one's own, so where they overlap the other patch wins
    // when applied.
    writes_.insert(writes_.end(), other.writes_.begin(), other.writes_.end());
    return *this;
}

void MemoryPatch::apply(MemoryImage& image) const {
    for (const Write& write : writes_) image.write(write.address, write.bytes);
}

void MemoryPatch::apply(FakeGame& game) const {
    for (const Write& write : writes_) game.write(write.address, write.bytes);
}

SlotFields player_fields(std::uint32_t color, std::uint32_t team, std::uint32_t race, bool computer,
                         bool random_race) {
    SlotFields fields;
    fields.color = color;
    fields.team = team;
    fields.race = race;
    // A random race uses 0x60 as the choice code; otherwise the code comes from race_choice_code
    // for the race.
    fields.race_choice = random_race ? 0x60 : race_choice_code(race);
    fields.controller = computer ? 1 : 0;
    return fields;
}

SlotFields observer_fields(std::uint32_t color, std::uint32_t team) {
    // The player is built with team 0 and race 1, then the team is replaced. The team given is not
    // checked here.
    SlotFields fields = player_fields(color, 0, 1);
    fields.team = team;
    return fields;
}

void put_slot_fields(MemoryPatch& patch, std::uint64_t slot, const SlotFields& fields) {
    // The offsets below the race field are 32 for colour, 28 for controller, 16 for state, 12 for
    // team and 4 for choice. Bytes 24 to 17 and 8 to 5 below it are left untouched.
    patch.u32(slot - 32, fields.color)
        .u32(slot - 28, fields.controller)
        .u32(slot - 16, fields.slot_state)
        .u32(slot - 12, fields.team)
        .u32(slot - 4, fields.race_choice)
        .u32(slot, fields.race);
}

std::vector<NearMiss> near_miss_records() {
    // Every near miss starts from a player with colour 5, team 1 and race 2, and changes a single
    // field.
    auto with = [](auto change) {
        SlotFields fields = player_fields(5, 1, 2);
        change(fields);
        return fields;
    };
    return {
        {"race 5", with([](SlotFields& f) { f.race = 5; })},
        {"race 0", with([](SlotFields& f) { f.race = 0; })},
        {"race 2 with the code of race 1", with([](SlotFields& f) { f.race_choice = 0x41; })},
        {"race choice 0x61", with([](SlotFields& f) { f.race_choice = 0x61; })},
        {"observer team 24", with([](SlotFields& f) { f.team = 24; })},
        {"observer team -1", with([](SlotFields& f) { f.team = 0xFFFFFFFF; })},
        {"slot state 16", with([](SlotFields& f) { f.slot_state = 16; })},
        {"controller 2", with([](SlotFields& f) { f.controller = 2; })},
        {"colour 28", with([](SlotFields& f) { f.color = 28; })},
    };
}

SlotGroup build_slot_group(std::uint64_t base, const std::vector<ScenarioSlot>& slots, const GroupLayout& layout) {
    if (base % 8 != 0) throw std::invalid_argument("a slot group starts at a multiple of 8");
    // This checks the same range the header states for the layout. The default 0x208 (520) passes.
    if (layout.name_back_offset % 8 != 0 || layout.name_back_offset < 48 || layout.name_back_offset > 2088) {
        throw std::invalid_argument("the name pointer lies out of the search's reach");
    }
    // A shared_pointer of 0 means the group's own base address.
    const std::uint64_t shared = layout.shared_pointer != 0 ? layout.shared_pointer : base;
    SlotGroup group;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const ScenarioSlot& slot = slots[i];
        // Slot i's area starts at base + i * 0x1000, and its race field lies 0xC00 into it. With
        // base 0x10000 and i = 1, the area is 0x11000 and the race field is at 0x11C00.
        const std::uint64_t area = base + i * kSlotAreaBytes;
        const std::uint64_t address = area + kSlotInArea;
        put_slot_fields(group.patch, address, slot.fields);
        // With the default shared_offset of 0x40, the 8-byte shared pointer for that slot lands at
        // 0x11C40.
        group.patch.u64(address + layout.shared_offset, shared);
        if (layout.watch_offset != 0) group.patch.u32(address + layout.watch_offset, layout.watch_value);
        // An empty name writes neither text nor pointer, so whatever the image already holds at
        // those addresses stays.
        if (!slot.name.empty()) {
            const std::uint64_t text = area + kNameTextInArea;
            group.patch.cstring(text, slot.name);
            if (slot.indirect_name) {
                // For an indirect name, the cell at area + 0x10 holds the text address and the
                // name pointer holds the cell's address. With area 0x11000, the text is at
                // 0x11040, the cell at 0x11010, and the pointer at 0x11C00 - 0x208 = 0x119F8 holds
                // 0x11010.
                group.patch.u64(area + kIndirectCellInArea, text);
                group.patch.u64(address - layout.name_back_offset, area + kIndirectCellInArea);
            } else {
                group.patch.u64(address - layout.name_back_offset, text);
            }
        }
        // The areas are consecutive, so the addresses come out ascending in the order of the slots
        // given.
        group.slot_addrs.push_back(address);
    }
    return group;
}

MemoryPatch watch_value_patch(const std::vector<std::uint64_t>& slots, std::uint64_t offset, std::uint32_t value) {
    MemoryPatch patch;
    // One 4-byte write of value goes at slot + offset for each slot.
    for (std::uint64_t slot : slots) patch.u32(slot + offset, value);
    return patch;
}

}  // namespace tarvo::test
