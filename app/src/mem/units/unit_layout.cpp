/*
 * Reads the players' armies from the game client, keeping the results for 0.5 s. A read first
 * checks the executable's PE time stamp and drops the layout and the registry node when the build
 * changed. It then reuses the known registry node, or searches memory for the registry marker at
 * most every 5 s. With the registry entries in hand, it reuses the unit layout when its registry
 * id is still listed, or otherwise derives a new layout from sampled unit snapshots. The whole
 * read is checked against the process ending partway through, and in that case the state is rolled
 * back.
 */
#include "mem/units/unit_layout.h"

#include <chrono>

#include <fmt/format.h>

#include "mem/mod/liveness_pass.h"
#include "mem/mod/process_read.h"
#include "mem/units/army_reader.h"
#include "mem/units/elapsed_text.h"
#include "mem/units/layout_search.h"
#include "mem/units/marker_scan.h"
#include "mem/units/object_lists.h"
#include "mem/units/registry_list.h"
#include "mem/unitscan/sort_routines.h"

namespace tarvo {

namespace {

constexpr auto kArmyCacheTime = std::chrono::milliseconds(500);
constexpr auto kMarkerScanInterval = std::chrono::seconds(5);
constexpr std::size_t kMaxLayoutSnapshots = 128;
// The registry marker sits 32 bytes into a registry node, so each scan hit minus 32 is the node
// address.
constexpr std::uint64_t kRegistryMarkerOffset = 32;

std::vector<PlayerArmy> nothing_read(UnitReaderState& state) {
    // Clearing the cache means the 0.5 s cache hands out an empty result after a failed read,
    // rather than older armies.
    state.cached_armies.clear();
    return {};
}

// Searches memory for the registry marker; the first hit whose list holds more
// than one entry gives the registry.
std::optional<std::vector<RegistryEntry>> search_registry(UnitReaderState& state, const GameClient& client) {
    const auto started = unit_reader_now(state);
    for (std::uint64_t hit : scan_registry_markers(client)) {
        const std::uint64_t node = hit - kRegistryMarkerOffset;
        std::vector<RegistryEntry> entries = list_registry_nodes(client, node);
        // A list of 0 or 1 entries is not accepted as the registry, and the next marker hit is
        // tried.
        if (entries.size() <= 1) continue;
        auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(unit_reader_now(state) - started);
        log_unit_reader(state,
                        fmt::format("mem: object registry found in {}, {} entries\n", elapsed_text(elapsed), entries.size()));
        state.registry_node = node;
        return entries;
    }
    return std::nullopt;
}

// Up to 128 snapshots of confirmed units, spread evenly over the list.
std::vector<Snapshot> sample_unit_snapshots(ReadPass& pass, std::uint64_t head) {
    const std::vector<InstanceNode>& nodes = pass.instances(head);
    // The stride spreads the samples over the list. For example, 1000 nodes give a stride of 1000
    // / 128 = 7, so indices 0, 7, 14 and so on are read until 128 snapshots are taken. A list of
    // fewer than 128 nodes gives a stride of 1. Nodes whose snapshot fails are skipped, so fewer
    // than 128 snapshots can come back.
    const std::size_t stride = std::max<std::size_t>(1, nodes.size() / kMaxLayoutSnapshots);
    std::vector<Snapshot> snapshots;
    for (std::size_t i = 0; i < nodes.size() && snapshots.size() < kMaxLayoutSnapshots; i += stride) {
        if (auto snapshot = read_unit_snapshot(pass, nodes[i])) snapshots.push_back(std::move(*snapshot));
    }
    return snapshots;
}

// " (+1 from 3.0.0)" for registry ids other than the 3.0.0 one.
std::string registry_id_suffix(std::uint32_t registry_id) {
    if (registry_id == kUnitRegistryId300) return "";
    // The difference is taken in signed 64 bits so that an id below the 3.0.0 one prints as
    // negative instead of wrapping, e.g. one less gives " (-1 from 3.0.0)".
    std::int64_t difference = std::int64_t{registry_id} - std::int64_t{kUnitRegistryId300};
    return fmt::format(" ({:+} from 3.0.0)", difference);
}

// Finds the unit registry and the unit object layout; the unit list head on success.
std::optional<std::uint64_t> discover_layout(UnitReaderState& state, const GameClient& client,
                                             const std::vector<MemPlayer>& lineup, std::uint32_t build_stamp) {
    ReadPass pass(client);
    std::vector<RegistryHolder> holders = collect_validated_holders(state.registry_entries, pass);
    // Holders are ordered by confirmed instance count, largest first, before the unit registry is
    // picked from them by workers.
    sort_holders_by_count_desc(holders);
    auto unit_registry = find_unit_registry_by_workers(pass, holders);
    if (!unit_registry) return std::nullopt;
    auto [registry_id, head] = *unit_registry;

    std::vector<std::uint32_t> colors;
    for (const MemPlayer& player : lineup) colors.push_back(player.color);

    std::vector<Snapshot> snapshots = sample_unit_snapshots(pass, head);
    auto type_id_offset = find_type_id_offset(snapshots);
    // If either the type id offset or the owner offset is missing, no layout is stored and the
    // next read tries discovery again.
    if (!type_id_offset) return std::nullopt;
    auto owner_offset = find_owner_offset(snapshots, colors);
    if (!owner_offset) return std::nullopt;
    // The player index field is optional: without it the layout is still stored, and only the log
    // says that upgrades stay unattributed.
    auto player_index_offset = find_player_index_offset(snapshots, colors, *owner_offset);

    log_unit_reader(state, fmt::format("mem: unit layout for build 0x{:x} — registry 0x{:x}{}, type id at +0x{:x}, "
                                       "owner at +0x{:x}\n",
                                       build_stamp, registry_id, registry_id_suffix(registry_id), *type_id_offset,
                                       *owner_offset));
    if (player_index_offset) {
        log_unit_reader(state, fmt::format("mem: player index at +0x{:x}\n", *player_index_offset));
    } else {
        log_unit_reader(state, "mem: no player index field — upgrades stay unattributed\n");
    }

    UnitLayout layout;
    layout.player_index_offset = player_index_offset;
    layout.type_id_offset = *type_id_offset;
    layout.owner_offset = *owner_offset;
    layout.build_stamp = build_stamp;
    layout.unit_registry_id = registry_id;
    state.layout = layout;
    return head;
}

}  // namespace

std::optional<std::uint32_t> read_build_stamp(const GameClient& client) {
    // Offset 60 of the image's DOS header holds the PE header offset; the COFF TimeDateStamp
    // follows 8 bytes into the PE header, after the signature, machine and section count.
    auto pe_offset = read_process_u32(client, client.module_base + 60);
    if (!pe_offset) return std::nullopt;
    return read_process_u32(client, client.module_base + *pe_offset + 8);
}

namespace {

// One read of the armies past the cache.
std::vector<PlayerArmy> read_uncached(UnitReaderState& state, const GameClient& client,
                                      const std::vector<MemPlayer>& lineup) {
    if (lineup.empty()) return nothing_read(state);
    auto build_stamp = read_build_stamp(client);
    if (!build_stamp) return nothing_read(state);
    // A new build invalidates both the layout and the registry node, so the registry is searched
    // for again.
    if (state.layout && state.layout->build_stamp != *build_stamp) {
        state.layout.reset();
        state.registry_node.reset();
    }

    std::vector<RegistryEntry> entries;
    if (state.registry_node) {
        entries = list_registry_nodes(client, *state.registry_node);
        // A remembered node whose list now yields 1 entry or fewer is forgotten, and a marker
        // search follows.
        if (entries.size() <= 1) {
            entries.clear();
            state.registry_node.reset();
        }
    }
    if (!state.registry_node) {
        const auto scan_time = unit_reader_now(state);
        // The search is rate limited: within 5 s of the last one, the read returns nothing without
        // scanning. The very first search always runs.
        if (state.last_marker_scan_time && scan_time - *state.last_marker_scan_time < kMarkerScanInterval) {
            return nothing_read(state);
        }
        // The time is recorded before the search, so a failed search also waits 5 s.
        state.last_marker_scan_time = scan_time;
        auto found = search_registry(state, client);
        if (!found) return nothing_read(state);
        entries = std::move(*found);
    }
    state.registry_entries = std::move(entries);

    if (state.layout) {
        // The stored layout is used only while its unit registry id still appears among the
        // entries; otherwise the layout is discovered again.
        for (const RegistryEntry& entry : state.registry_entries) {
            if (entry.registry_id == state.layout->unit_registry_id) {
                return read_armies(state, client, entry.instance_list_head, lineup);
            }
        }
    }
    auto unit_list_head = discover_layout(state, client, lineup, *build_stamp);
    if (!unit_list_head) return nothing_read(state);
    return read_armies(state, client, *unit_list_head, lineup);
}

}  // namespace

std::vector<PlayerArmy> discover_unit_layout(UnitReaderState& state, const GameClient& client,
                                             const std::vector<MemPlayer>& lineup) {
    const auto now = unit_reader_now(state);
    // Within 0.5 s of the last read the cached armies are returned as they are, including an empty
    // result.
    if (state.last_read_time && now - *state.last_read_time < kArmyCacheTime) return state.cached_armies;
    // The time is set before the state is copied, so it survives a rollback and a failed read also
    // waits 0.5 s.
    state.last_read_time = now;

    // The process is checked once, after the last read, instead of after each
    // of the read's thousand-odd reads. When it ended on the way, its pid may
    // name another process by now: the read keeps nothing, not even what it
    // learnt about the layout.
    UnitReaderState before = state;
    LivenessPass pass(memory_of(client));
    std::vector<PlayerArmy> armies = read_uncached(state, client, lineup);
    if (pass.process_kept_running()) return armies;
    // On a process that ended, every state change of the read is undone, including a newly found
    // registry node or layout, and the cache is cleared.
    state = std::move(before);
    return nothing_read(state);
}

}  // namespace tarvo
