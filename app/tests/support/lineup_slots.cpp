/*
 * Writes player slot records and their names into a fake game's memory as a patch, and can copy
 * such a patch into a built world's heap bytes.
 */
#include "support/lineup_slots.h"

#include <algorithm>

namespace tarvo::test {

MemoryPatch lineup_slots(FakeGame& game, const BuiltWorld& built, const std::vector<LineupSlot>& slots) {
    // One 4096-byte block holds the names at 128-byte strides, so slot 2's name starts at names +
    // 256.
    const std::uint64_t names = game.allocate(4096);
    MemoryPatch patch;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        // at() throws when there are more slots than lineup players.
        const MemPlayer& player = built.lineup.at(i);
        const std::uint64_t text = names + 128 * i;
        put_slot_fields(patch, player.addr, player_fields(player.color, player.color % 2, slots[i].race));
        patch.u64(player.addr + 0x40, names);
        patch.u32(player.addr + 0x20, 60000);
        patch.u64(player.addr - 48, text);
        patch.cstring(text, slots[i].name);
    }
    return patch;
}

void merge_into_heap(const MemoryPatch& patch, BuiltWorld& built) {
    const std::uint64_t base = built.place.heap_base;
    for (const MemoryPatch::Write& write : patch.writes()) {
        // A write that starts below the heap or runs past its end is skipped whole, not clipped.
        if (write.address < base || write.address - base + write.bytes.size() > built.heap.size()) continue;
        std::copy(write.bytes.begin(), write.bytes.end(), built.heap.begin() + (write.address - base));
    }
}

}  // namespace tarvo::test
