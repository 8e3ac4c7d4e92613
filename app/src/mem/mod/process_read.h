// Reads of game memory. They never fail loudly: an unreadable address, a short
// read or an implausible value gives none. Multi-byte values are little-endian.
// Each read exists for a ProcessMemory and for a GameClient (through its handle).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mem/mod/game_client.h"
#include "mem/mod/process_memory.h"

namespace tarvo {

// The user-mode pointer range: every pointer followed in game memory lies in it.
inline constexpr std::uint64_t kMinUserPointer = 0x10000;
inline constexpr std::uint64_t kMaxUserPointer = 0x7ffffffffffe;

// One unsigned comparison, without a branch.
inline bool is_user_pointer(std::uint64_t value) {
    return value - kMinUserPointer <= kMaxUserPointer - kMinUserPointer;
}

// Larger reads give none: no reader needs that much at once, and a size that
// came from game memory must not turn into a huge allocation.
inline constexpr std::size_t kMaxReadBytes = std::size_t{256} << 20;

// Exactly n bytes, or none when fewer could be read (also for n = 0).
std::optional<std::vector<std::uint8_t>> read_process_bytes(const ProcessMemory& memory, std::uint64_t address,
                                                            std::size_t n);
// 1 to n bytes: as many as could be read from the start.
std::optional<std::vector<std::uint8_t>> read_process_bytes_partial(const ProcessMemory& memory,
                                                                    std::uint64_t address, std::size_t n);
std::optional<std::uint32_t> read_process_u32(const ProcessMemory& memory, std::uint64_t address);
std::optional<std::uint64_t> read_process_u64(const ProcessMemory& memory, std::uint64_t address);
// A 64-bit word that lies in the user-mode pointer range.
std::optional<std::uint64_t> read_process_pointer(const ProcessMemory& memory, std::uint64_t address);
// A zero-terminated text of fewer than `max` bytes, every byte before the zero
// at least 0x20 and not 0x7F, and valid UTF-8.
std::optional<std::string> read_process_cstring(const ProcessMemory& memory, std::uint64_t address,
                                                std::size_t max);

// The memory of a client; a client without a handle reads nothing.
const ProcessMemory& memory_of(const GameClient& client);

inline std::optional<std::vector<std::uint8_t>> read_process_bytes(const GameClient& client, std::uint64_t address,
                                                                   std::size_t n) {
    return read_process_bytes(memory_of(client), address, n);
}
inline std::optional<std::vector<std::uint8_t>> read_process_bytes_partial(const GameClient& client,
                                                                           std::uint64_t address, std::size_t n) {
    return read_process_bytes_partial(memory_of(client), address, n);
}
inline std::optional<std::uint32_t> read_process_u32(const GameClient& client, std::uint64_t address) {
    return read_process_u32(memory_of(client), address);
}
inline std::optional<std::uint64_t> read_process_u64(const GameClient& client, std::uint64_t address) {
    return read_process_u64(memory_of(client), address);
}
inline std::optional<std::uint64_t> read_process_pointer(const GameClient& client, std::uint64_t address) {
    return read_process_pointer(memory_of(client), address);
}
inline std::optional<std::string> read_process_cstring(const GameClient& client, std::uint64_t address,
                                                       std::size_t max) {
    return read_process_cstring(memory_of(client), address, max);
}

}  // namespace tarvo
