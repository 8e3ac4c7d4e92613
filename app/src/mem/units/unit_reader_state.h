// What the unit reader finds in one game client's memory and keeps between
// polls: the object registry, the unit object layout of the running build and
// the facts found later while reading armies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "mem/units/army.h"
#include "mem/units/monotonic_clock.h"

namespace tarvo {

// Player objects hold 224 handle slots at 0, 8 ... 0x6F8.
inline constexpr std::size_t kHandleSlotCount = 224;
using HandleSlotValues = std::array<std::optional<std::uint32_t>, kHandleSlotCount>;

struct ApmSource {
    std::size_t actions_offset = 0;      // u32 count of actions in the player object
    std::size_t handle_slot_offset = 0;  // the slot whose handle resolves to the time base

    bool operator==(const ApmSource&) const = default;
};

// The unit object layout of one game build.
struct UnitLayout {
    std::optional<std::size_t> player_index_offset;
    std::optional<ApmSource> apm_source;
    std::optional<std::uint64_t> handle_table_address;  // a global inside the game image
    std::optional<std::size_t> entry_array_offset;      // in the handle table object
    std::optional<std::size_t> illusion_flag_offset;    // a u32 whose bit 30 marks an illusion
    std::optional<std::uint32_t> item_registry_id;
    std::size_t type_id_offset = 0;
    std::size_t owner_offset = 0;
    std::uint32_t build_stamp = 0;
    std::uint32_t unit_registry_id = 0;

    bool operator==(const UnitLayout&) const = default;
};

// One node of the registry list.
struct RegistryEntry {
    std::uint64_t node = 0;
    std::uint32_t registry_id = 0;
    std::uint64_t instance_list_head = 0;  // 0 when the node holds no readable list

    bool operator==(const RegistryEntry&) const = default;
};

// A registry entry with confirmed instances.
struct RegistryHolder {
    std::uint64_t node = 0;
    std::uint64_t instance_list_head = 0;
    std::uint32_t registry_id = 0;
    std::size_t confirmed_count = 0;

    bool operator==(const RegistryHolder&) const = default;
};

// A lineup player's object in the game's player registry.
struct PlayerNode {
    std::uint64_t node_link = 0;  // the instance node's address + 8, as other records link to it
    std::uint32_t color = 0;
    std::uint64_t object = 0;

    bool operator==(const PlayerNode&) const = default;
};

// Per player node: its player snapshot and its handle slot values.
struct ApmPlayerSample {
    std::optional<std::vector<std::uint8_t>> snapshot;
    HandleSlotValues slot_values;
};
using ApmWatchSample = std::vector<ApmPlayerSample>;

// The resource records the last full economy scan found, and what they were
// found for: later reads check these instead of scanning all memory again.
struct RememberedResources {
    std::uint32_t pid = 0;                                            // of the client scanned
    std::vector<std::pair<std::uint32_t, std::uint64_t>> lineup_key;  // the match's (colour, slot address)
    std::vector<PlayerNode> player_nodes;                             // the owners the records were matched with
    std::vector<std::uint64_t> records;                               // ascending
    MonotonicClock::TimePoint scanned_at{};
};

// Where the "mem: " lines go: standard output unless a test catches them.
using LogSink = std::function<void(std::string_view line)>;

// The reader's state for the client being read; owned by one thread.
struct UnitReaderState {
    std::optional<std::uint64_t> registry_node;
    std::optional<UnitLayout> layout;
    std::vector<RegistryEntry> registry_entries;
    std::vector<PlayerNode> player_nodes;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> lineup_key;  // (colour, slot address)
    std::vector<PlayerArmy> cached_armies;
    std::optional<ApmWatchSample> apm_watch_sample;
    std::optional<MonotonicClock::TimePoint> last_read_time;
    std::optional<MonotonicClock::TimePoint> last_marker_scan_time;
    std::optional<RememberedResources> resources;  // none: the next full read scans

    // Where time and log lines come from; null and empty mean the steady clock
    // and standard output.
    const MonotonicClock* clock = nullptr;
    LogSink log;
};

}  // namespace tarvo

namespace tarvo {

// Prints one "mem: " line (ending in a line break) where the state says.
void log_unit_reader(const UnitReaderState& state, std::string_view line);

// The state's clock.
MonotonicClock::TimePoint unit_reader_now(const UnitReaderState& state);

}  // namespace tarvo
