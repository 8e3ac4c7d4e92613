#include "mem/units/handle_table.h"

#include <algorithm>
#include <array>

#include "mem/mod/process_read.h"
#include "mem/units/byte_fields.h"

namespace tarvo {

namespace {

constexpr std::uint64_t kMaxHandleIndex = 0xFFFFF;
constexpr std::uint64_t kHandleIndexMask = 0x7FFFFFFF;
constexpr std::uint32_t kLiveEntryTag = 0xFFFFFFFE;
constexpr std::size_t kEntryHandleOffset = 32;
constexpr std::size_t kEntryValueOffset = 208;
constexpr std::size_t kHandleInSlot = 16;
constexpr std::size_t kAccessorInTable = 0x20;
constexpr std::size_t kCodeReadBytes = 128;
constexpr std::size_t kTableObjectBytes = 256;

// The pointer at the handle table global, then the entry array pointer in it.
std::optional<std::uint64_t> entry_array_of(const GameClient& client, const UnitLayout& layout) {
    if (!layout.handle_table_address || !layout.entry_array_offset) return std::nullopt;
    auto table = read_process_pointer(client, *layout.handle_table_address);
    if (!table) return std::nullopt;
    return read_process_pointer(client, *table + *layout.entry_array_offset);
}

std::optional<std::int32_t> s32_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
    auto value = u32_at(bytes, offset);
    if (!value) return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

bool starts_with(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

}  // namespace

std::optional<std::uint32_t> read_handle_object_u32(const GameClient& client, std::uint64_t entry_array,
                                                    std::uint64_t index, std::uint64_t handle) {
    if (index > kMaxHandleIndex) return std::nullopt;
    auto entry = read_process_bytes(client, entry_array + index * 16, 16);
    if (!entry || u32_at(*entry, 0) != kLiveEntryTag) return std::nullopt;
    auto object = pointer_at(*entry, 8);
    if (!object) return std::nullopt;
    // One read of the entry object up to its value.
    auto bytes = read_process_bytes_partial(client, *object, kEntryValueOffset + 4);
    if (!bytes || u64_at(*bytes, kEntryHandleOffset) != handle) return std::nullopt;
    return u32_at(*bytes, kEntryValueOffset);
}

std::optional<std::uint32_t> resolve_slot_handle(const GameClient& client, std::uint64_t slot,
                                                 const UnitLayout& layout) {
    if (!layout.handle_table_address || !layout.entry_array_offset) return std::nullopt;
    auto handle = read_process_u64(client, slot + kHandleInSlot);
    if (!handle) return std::nullopt;
    auto entry_array = entry_array_of(client, layout);
    if (!entry_array) return std::nullopt;
    return read_handle_object_u32(client, *entry_array, *handle & kHandleIndexMask, *handle);
}

HandleSlotValues read_handle_slots(const GameClient& client, std::uint64_t object, const UnitLayout& layout) {
    HandleSlotValues values{};
    std::vector<std::optional<std::uint32_t>> read = read_handle_slots(client, object, layout, kHandleSlotCount, 8);
    std::copy(read.begin(), read.end(), values.begin());
    return values;
}

std::vector<std::optional<std::uint32_t>> read_handle_slots(const GameClient& client, std::uint64_t base,
                                                            const UnitLayout& layout, std::size_t count,
                                                            std::size_t step) {
    std::vector<std::optional<std::uint32_t>> values(count);
    auto entry_array = entry_array_of(client, layout);
    if (!entry_array || count == 0) return values;
    // The handles of all slots in one read, as far as it goes.
    auto handles = read_process_bytes_partial(client, base + kHandleInSlot, (count - 1) * step + 8);
    if (!handles) return values;
    for (std::size_t slot = 0; slot < count; ++slot) {
        auto handle = u64_at(*handles, slot * step);
        if (!handle) break;
        values[slot] = read_handle_object_u32(client, *entry_array, *handle & kHandleIndexMask, *handle);
    }
    return values;
}

void collect_code_globals(std::uint64_t image_start, std::uint64_t image_end, std::uint64_t code_address,
                          std::span<const std::uint8_t> code, std::vector<std::uint64_t>& candidates) {
    for (std::size_t p = 0; p + 7 <= code.size(); ++p) {
        if (code[p] != 0x48 || code[p + 1] != 0x8B || code[p + 2] != 0x05) continue;
        std::uint64_t target = code_address + p + 7 + static_cast<std::uint64_t>(static_cast<std::int64_t>(*s32_at(code, p + 3)));
        if (target < image_start || target >= image_end) continue;
        if (std::find(candidates.begin(), candidates.end(), target) == candidates.end()) candidates.push_back(target);
    }
}

std::optional<HandleTableFound> search_handle_table(const GameClient& client, std::uint64_t level_field) {
    const std::uint64_t image_start = client.module_base;
    const std::uint64_t image_end = client.module_base + client.module_size;
    auto function_table = read_process_pointer(client, level_field);
    if (!function_table || *function_table < image_start || *function_table >= image_end) return std::nullopt;
    auto handle = read_process_u64(client, level_field + kHandleInSlot);
    if (!handle) return std::nullopt;
    auto accessor = read_process_pointer(client, *function_table + kAccessorInTable);
    if (!accessor) return std::nullopt;
    auto code = read_process_bytes_partial(client, *accessor, kCodeReadBytes);
    if (!code) return std::nullopt;

    std::vector<std::uint64_t> candidates;
    collect_code_globals(image_start, image_end, *accessor, *code, candidates);
    // sub rsp, 28h; call rel32: the accessor first calls the function that loads the table.
    static constexpr std::array<std::uint8_t, 5> kThunk = {0x48, 0x83, 0xEC, 0x28, 0xE8};
    if (starts_with(*code, kThunk) && code->size() >= 9) {
        std::uint64_t callee = *accessor + 9 + static_cast<std::uint64_t>(static_cast<std::int64_t>(*s32_at(*code, 5)));
        if (auto callee_code = read_process_bytes_partial(client, callee, kCodeReadBytes)) {
            collect_code_globals(image_start, image_end, callee, *callee_code, candidates);
        }
    }

    const std::uint64_t index = *handle & kHandleIndexMask;
    for (std::uint64_t candidate : candidates) {
        auto table = read_process_pointer(client, candidate);
        if (!table) continue;
        auto words = read_process_bytes_partial(client, *table, kTableObjectBytes);
        if (!words) continue;
        for (std::size_t offset = 0; offset + 8 <= words->size(); offset += 8) {
            auto word = pointer_at(*words, offset);
            if (word && read_handle_object_u32(client, *word, index, *handle)) return HandleTableFound{candidate, offset};
        }
    }
    return std::nullopt;
}

}  // namespace tarvo
