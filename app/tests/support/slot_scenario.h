// Player slot scenarios for the slot reader's tests: slot records with their
// colours, teams, races, controller and state fields, the pointer the slots of
// a match share, direct and indirect name pointers to "Name#1234" texts, the
// watched counter, observer slots and records that almost pass the test.
//
// A scenario is a MemoryPatch, a list of (address, bytes) writes that goes
// the same way into a MemoryImage or into a FakeGame.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fake_game.h"
#include "memory_image.h"

namespace tarvo::test {

class MemoryPatch {
public:
    struct Write {
        std::uint64_t address = 0;
        std::vector<std::uint8_t> bytes;
    };

    MemoryPatch& bytes(std::uint64_t address, std::vector<std::uint8_t> bytes);
    MemoryPatch& u32(std::uint64_t address, std::uint32_t value);
    MemoryPatch& u64(std::uint64_t address, std::uint64_t value);
    // The text and one zero byte.
    MemoryPatch& cstring(std::uint64_t address, std::string_view text);
    MemoryPatch& append(const MemoryPatch& other);

    const std::vector<Write>& writes() const { return writes_; }
    void apply(MemoryImage& image) const;
    void apply(FakeGame& game) const;

private:
    std::vector<Write> writes_;
};

// The six fields of a slot record (see mem/mod/slot_record.h).
struct SlotFields {
    std::uint32_t color = 0;
    std::uint32_t controller = 0;
    std::uint32_t slot_state = 1;
    std::uint32_t team = 0;
    std::uint32_t race_choice = 0x41;
    std::uint32_t race = 1;
};

// A human or computer player with the race's own choice code (0x60 when random).
SlotFields player_fields(std::uint32_t color, std::uint32_t team, std::uint32_t race, bool computer = false,
                         bool random_race = false);
// An observer slot: team 24 or 0xFFFFFFFF.
SlotFields observer_fields(std::uint32_t color, std::uint32_t team = 24);

// Writes the record whose race field is at `slot`.
void put_slot_fields(MemoryPatch& patch, std::uint64_t slot, const SlotFields& fields);

// Records that fail the player record test by one field each.
struct NearMiss {
    const char* what;
    SlotFields fields;
};
std::vector<NearMiss> near_miss_records();

struct ScenarioSlot {
    SlotFields fields;
    std::string name;  // empty: the slot has no name pointer
    bool indirect_name = false;
};

// Where the slots of one group keep their relations.
struct GroupLayout {
    std::uint64_t shared_offset = 0x40;      // the shared pointer, after the race field
    std::uint64_t shared_pointer = 0;        // 0: the group's base address
    std::uint64_t name_back_offset = 0x208;  // a multiple of 8 from 48 to 2088
    std::uint64_t watch_offset = 0x20;       // 0: no watched value
    std::uint32_t watch_value = 60000;
};

// Each slot gets an area of its own; the race field lies kSlotInArea into it,
// the name text and the indirect pointer cell near the area's start, out of
// reach of the name pointer search.
inline constexpr std::uint64_t kSlotAreaBytes = 0x1000;
inline constexpr std::uint64_t kSlotInArea = 0xC00;
inline constexpr std::uint64_t kIndirectCellInArea = 0x10;
inline constexpr std::uint64_t kNameTextInArea = 0x40;

inline std::uint64_t slot_group_bytes(std::size_t slots) { return slots * kSlotAreaBytes; }
// The name text of the slot at `slot` (whether or not one was written).
inline std::uint64_t name_text_address(std::uint64_t slot) { return slot - kSlotInArea + kNameTextInArea; }

struct SlotGroup {
    std::vector<std::uint64_t> slot_addrs;  // in the order of the slots given, ascending
    MemoryPatch patch;
};

// The slots in consecutive areas from `base` (a multiple of 8); the block
// takes slot_group_bytes(slots.size()) bytes.
SlotGroup build_slot_group(std::uint64_t base, const std::vector<ScenarioSlot>& slots, const GroupLayout& layout = {});

// The watched counter at `value` in every slot.
MemoryPatch watch_value_patch(const std::vector<std::uint64_t>& slots, std::uint64_t offset, std::uint32_t value);

}  // namespace tarvo::test
