// The game's handle table: a global in the game image points at a table
// object, which points at an array of 16-byte entries (u32 tag, object
// pointer). Values such as hero levels and the game time sit in the objects
// that handles name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "mem/mod/game_client.h"
#include "mem/units/unit_reader_state.h"

namespace tarvo {

// The u32 at +208 of the object of entry `index`, when the entry is live and
// its object repeats the full handle at +32. Indexes above 0xFFFFF give none.
std::optional<std::uint32_t> read_handle_object_u32(const GameClient& client, std::uint64_t entry_array,
                                                    std::uint64_t index, std::uint64_t handle);

// The value of the handle stored at slot + 16, through the layout's handle table.
std::optional<std::uint32_t> resolve_slot_handle(const GameClient& client, std::uint64_t slot,
                                                 const UnitLayout& layout);

// resolve_slot_handle for the 224 slots of a player object.
HandleSlotValues read_handle_slots(const GameClient& client, std::uint64_t object, const UnitLayout& layout);

// resolve_slot_handle for `count` slots `step` bytes apart from `base`.
std::vector<std::optional<std::uint32_t>> read_handle_slots(const GameClient& client, std::uint64_t base,
                                                            const UnitLayout& layout, std::size_t count,
                                                            std::size_t step);

// Adds to `candidates` (in order of first appearance, each once) the targets
// inside [image_start, image_end) of every RIP-relative load (48 8B 05 disp32)
// in the code read at `code_address`.
void collect_code_globals(std::uint64_t image_start, std::uint64_t image_end, std::uint64_t code_address,
                          std::span<const std::uint8_t> code, std::vector<std::uint64_t>& candidates);

struct HandleTableFound {
    std::uint64_t address = 0;           // the global in the game image
    std::size_t entry_array_offset = 0;  // of the entry array pointer in the table object

    bool operator==(const HandleTableFound&) const = default;
};

// Finds the handle table through a hero's level field: its function table's
// level accessor loads the table global, directly or in the function it calls
// first. A candidate is confirmed by resolving the level field's own handle.
std::optional<HandleTableFound> search_handle_table(const GameClient& client, std::uint64_t level_field);

}  // namespace tarvo
