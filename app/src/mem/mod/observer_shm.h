// The statistics block that the game publishes for observers in named shared
// memory while a match runs.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

inline constexpr std::string_view kObserverShmName = "War3StatsObserverSharedMemory";

// The block's layout (a format of the game, little-endian).
inline constexpr std::size_t kShmSlotsOffset = 526;
inline constexpr std::size_t kShmSlotStride = 6416738;
inline constexpr std::size_t kShmSlotCount = 28;
inline constexpr std::size_t kShmBlockSize = kShmSlotsOffset + kShmSlotCount * kShmSlotStride;  // 179669190
// The bytes of a slot that the reader looks at: the name to the slot state.
inline constexpr std::size_t kShmSlotHeadBytes = 48;

struct ShmSlot {
    std::string name;  // never empty
    std::uint8_t race = 0;
    std::uint8_t slot_state = 0;  // never 0

    bool operator==(const ShmSlot&) const = default;
};

struct ShmSnapshot {
    std::string game_name;
    std::string map_name;
    std::vector<ShmSlot> slots;  // the used slots in slot order
    std::uint32_t header_word = 0;
    std::uint32_t clock_ms = 0;
    std::uint32_t active_players = 0;
    bool in_game = false;

    bool operator==(const ShmSnapshot&) const = default;
};

// Where the reader's "shm: " lines go, and the little it remembers between
// calls: how many calls mapped the block (every 20th, from the first, prints
// what the block starts with) and the last failure it printed (a failure is
// printed when its text changes, not on every attempt).
class ShmDiagnostics {
public:
    explicit ShmDiagnostics(std::ostream& out) : out_(out) {}

    // Counts a successful mapping; true when this one prints the block's start.
    bool count_open() { return open_count_.fetch_add(1) % 20 == 0; }
    void report_failure(const std::string& line);
    void report_success();
    void write(const std::string& line);

private:
    std::ostream& out_;
    std::atomic<std::uint32_t> open_count_{0};
    std::mutex mutex_;
    std::string last_failure_;
};

// The diagnostics of the program: lines to standard error.
ShmDiagnostics& process_shm_diagnostics();

// Reads the block of `name` afresh on every call (nothing stays open); any
// failure gives the empty snapshot and a "shm: " line. Only the header and the
// head of each slot are read, into memory of the reader's own.
ShmSnapshot read_observer_shm(std::string_view name, ShmDiagnostics& diagnostics);
ShmSnapshot read_observer_shm();

// The parts of the block that the snapshot comes from.
struct ShmBlockParts {
    std::array<std::uint8_t, kShmSlotsOffset> header{};
    std::array<std::array<std::uint8_t, kShmSlotHeadBytes>, kShmSlotCount> slots{};
};
ShmSnapshot parse_observer_block(const ShmBlockParts& parts);

// One non-zero byte of the block and where it lies.
struct ShmByte {
    std::uint64_t offset = 0;
    std::uint8_t value = 0;
};

// The diagnostic lines printed for a freshly opened block.
std::string shm_first_bytes_line(std::span<const std::uint8_t> block_start);
std::string shm_first_non_zero_line(const std::vector<ShmByte>& bytes);

}  // namespace tarvo
