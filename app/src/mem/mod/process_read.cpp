/*
 * Implements the little-endian reads on top of ProcessMemory::read, which treat a failed read as
 * zero bytes and turn a short read into none. memory_of supplies an empty NoMemory for clients
 * without a handle, so every read can work on a valid reference. Text reads accept only bytes
 * before the terminating zero that are printable, not 0x7F and valid UTF-8.
 */
#include "mem/mod/process_read.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "common/utf8.h"

namespace tarvo {

namespace {

// A process that has nothing to read: the memory of a client without a handle.
class NoMemory final : public ProcessMemory {
public:
    ReadOutcome read(std::uint64_t, std::span<std::uint8_t>) const override { return {}; }
    std::vector<platform::RegionInfo> regions() const override { return {}; }
    bool still_running() const override { return false; }
    std::uint64_t module_base() const override { return 0; }
    std::uint32_t module_size() const override { return 0; }
};

// The count of bytes a read delivered, never more than were asked; 0 for a failed read.
std::size_t bytes_read(const ProcessMemory& memory, std::uint64_t address, std::span<std::uint8_t> out) {
    ReadOutcome outcome = memory.read(address, out);
    // A count above out.size() is clamped, so callers never index past their buffer.
    return outcome.ok ? std::min(outcome.count, out.size()) : 0;
}

template <class T>
std::optional<T> read_value(const ProcessMemory& memory, std::uint64_t address) {
    std::array<std::uint8_t, sizeof(T)> bytes{};
    if (bytes_read(memory, address, bytes) < sizeof(T)) return std::nullopt;
    T value = 0;
    // Assembles the value as little-endian whatever the host order: bytes 78 56 34 12 give
    // 0x12345678 for a u32.
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(bytes[i]) << (8 * i);
    return value;
}

std::optional<std::string> cstring_in(std::span<const std::uint8_t> bytes) {
    auto zero = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    // Bytes without a zero give none, because a text running past the read cannot be confirmed
    // whole.
    if (zero == bytes.end()) return std::nullopt;
    for (auto it = bytes.begin(); it != zero; ++it) {
        if (*it < 0x20 || *it == 0x7F) return std::nullopt;
    }
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(zero - bytes.begin()));
    if (!is_valid_utf8(text)) return std::nullopt;
    return std::string(text);
}

}  // namespace

const ProcessMemory& memory_of(const GameClient& client) {
    // The function-local static is built once, on first use, and outlives every reference
    // returned.
    static const NoMemory nothing;
    if (client.handle) return *client.handle;
    return nothing;
}

std::optional<std::vector<std::uint8_t>> read_process_bytes(const ProcessMemory& memory, std::uint64_t address,
                                                            std::size_t n) {
    if (n == 0 || n > kMaxReadBytes) return std::nullopt;
    std::vector<std::uint8_t> bytes(n);
    // Any short read counts as failure, so memory that ends partway through gives none rather than
    // a truncated vector.
    if (bytes_read(memory, address, bytes) != n) return std::nullopt;
    return bytes;
}

std::optional<std::vector<std::uint8_t>> read_process_bytes_partial(const ProcessMemory& memory,
                                                                    std::uint64_t address, std::size_t n) {
    if (n == 0 || n > kMaxReadBytes) return std::nullopt;
    std::vector<std::uint8_t> bytes(n);
    std::size_t count = bytes_read(memory, address, bytes);
    if (count == 0) return std::nullopt;
    // Shrinks the vector to the bytes that arrived: asking for 100 bytes where only 40 are
    // readable gives a 40-byte vector.
    bytes.resize(count);
    return bytes;
}

std::optional<std::uint32_t> read_process_u32(const ProcessMemory& memory, std::uint64_t address) {
    return read_value<std::uint32_t>(memory, address);
}

std::optional<std::uint64_t> read_process_u64(const ProcessMemory& memory, std::uint64_t address) {
    return read_value<std::uint64_t>(memory, address);
}

std::optional<std::uint64_t> read_process_pointer(const ProcessMemory& memory, std::uint64_t address) {
    auto value = read_value<std::uint64_t>(memory, address);
    // Rejects 0, words below 0x10000 and words above the user range, so a null or small integer is
    // never followed as an address.
    if (!value || !is_user_pointer(*value)) return std::nullopt;
    return value;
}

std::optional<std::string> read_process_cstring(const ProcessMemory& memory, std::uint64_t address,
                                                std::size_t max) {
    if (max == 0 || max > kMaxReadBytes) return std::nullopt;
    // Names are read with a limit of 96 bytes: those stay off the heap.
    std::array<std::uint8_t, 256> small;
    std::vector<std::uint8_t> large;
    std::span<std::uint8_t> buffer;
    // Limits up to 256 bytes use the stack array; only larger limits allocate.
    if (max <= small.size()) {
        buffer = std::span<std::uint8_t>(small.data(), max);
    } else {
        large.resize(max);
        buffer = large;
    }
    std::size_t count = bytes_read(memory, address, buffer);
    if (count == 0) return std::nullopt;
    // Only the bytes that arrived are searched for the zero, so a read cut short before the
    // terminator gives none.
    return cstring_in(buffer.first(count));
}

}  // namespace tarvo
