/*
 * Reads the players' gold, lumber, food cap and food used from resource records found by the
 * economy marker scan. read_resource_values first asks remembered_values, which rechecks the
 * record addresses kept in the state with batched reads and accepts them only if every one still
 * validates and the last scan is under 20 s old. Otherwise a full background marker scan runs,
 * every hit goes through the same read_records and record_value check, and the records that pass
 * replace what the state remembered.
 */
#include "mem/units/resource_records.h"

#include <algorithm>
#include <optional>
#include <span>

#include "mem/mod/batch_read.h"
#include "mem/mod/region_scan.h"
#include "mem/units/byte_fields.h"
#include "mem/units/marker_scan.h"

namespace tarvo {

namespace {

// Resource records: the marker at +32, +88 owner link (a player node link),
// +132 kind, +216 value. One read covers the marker through the value.
constexpr std::size_t kMarkerOffset = 32;
constexpr std::size_t kOwnerOffset = 88;
constexpr std::size_t kKindOffset = 132;
constexpr std::size_t kValueOffset = 216;
// One read starts at the marker, so 216 + 4 - 32 = 188 bytes, and every field is read at its
// record offset minus 32.
constexpr std::size_t kRecordReadBytes = kValueOffset + 4 - kMarkerOffset;
constexpr std::size_t kMarkerOverlap = 8;

bool is_resource_kind(std::uint32_t kind) { return kind == 1 || kind == 2 || kind == 4 || kind == 5; }

// The record's value when its bytes (from the marker on) make it a player's
// resource record.
std::optional<ResourceValue> record_value(std::span<const std::uint8_t> bytes, const std::vector<PlayerNode>& nodes) {
    // A short or failed read gives fewer bytes than the marker and counts as no record, the same
    // as a marker that no longer matches.
    if (bytes.size() < kEconomyMarker.size() || !std::equal(kEconomyMarker.begin(), kEconomyMarker.end(), bytes.begin())) {
        return std::nullopt;
    }
    auto owner_link = pointer_at(bytes, kOwnerOffset - kMarkerOffset);
    auto kind = u32_at(bytes, kKindOffset - kMarkerOffset);
    auto value = u32_at(bytes, kValueOffset - kMarkerOffset);
    // A field past the bytes read gives none, and so does a kind outside 1, 2, 4 and 5.
    if (!owner_link || !kind || !is_resource_kind(*kind) || !value) return std::nullopt;
    // Only records whose owner link equals a lineup player node's link count; records of other
    // owners are dropped here.
    auto node = std::find_if(nodes.begin(), nodes.end(), [&](const PlayerNode& n) { return n.node_link == *owner_link; });
    if (node == nodes.end()) return std::nullopt;
    return ResourceValue{node->color, *kind, *value};
}

// Each record read in batches: its value, or none when it is no player's
// resource record (any more).
std::vector<std::optional<ResourceValue>> read_records(const GameClient& client, const std::vector<std::uint64_t>& records,
                                                       const std::vector<PlayerNode>& nodes) {
    std::vector<std::optional<ResourceValue>> values;
    values.reserve(records.size());
    // Reads go in chunks of at most kMaxBatchedReads, and the results are appended in record
    // order, one per record, so callers can index them alongside `records`.
    for (std::size_t start = 0; start < records.size(); start += platform::kMaxBatchedReads) {
        const std::size_t end = std::min(records.size(), start + platform::kMaxBatchedReads);
        ReadBatch batch;
        for (std::size_t i = start; i < end; ++i) batch.add(records[i] + kMarkerOffset, kRecordReadBytes);
        batch.read(memory_of(client));
        for (std::size_t i = 0; i < batch.size(); ++i) values.push_back(record_value(batch.bytes(i), nodes));
    }
    return values;
}

bool remembered_for(const RememberedResources& remembered, const UnitReaderState& state, const GameClient& client) {
    // The remembered records belong to one client and one match; a new pid, lineup or set of
    // player nodes makes them unusable.
    return remembered.pid == client.pid && remembered.lineup_key == state.lineup_key &&
           remembered.player_nodes == state.player_nodes;
}

// The values of the remembered records when every one of them still checks out.
std::optional<std::vector<ResourceValue>> remembered_values(const UnitReaderState& state, const GameClient& client,
                                                            MonotonicClock::TimePoint now) {
    if (!state.resources || !remembered_for(*state.resources, state, client)) return std::nullopt;
    // Even when all records still check out, a record set at least 20 s old forces a full scan so
    // that records created since are found.
    if (now - state.resources->scanned_at >= kResourceRescanInterval) return std::nullopt;
    std::vector<ResourceValue> values;
    for (const std::optional<ResourceValue>& value : read_records(client, state.resources->records, state.player_nodes)) {
        // One record that fails discards all remembered values, and the caller falls back to a
        // full scan.
        if (!value) return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

}  // namespace

std::vector<ResourceValue> read_resource_values(UnitReaderState& state, const GameClient& client) {
    if (state.player_nodes.empty()) return {};
    const MonotonicClock::TimePoint now = unit_reader_now(state);
    if (auto values = remembered_values(state, client, now)) return std::move(*values);

    // The scan runs beside the player's game: its workers give way.
    std::vector<std::uint64_t> records = scan_marker(client, kEconomyMarker, kMarkerOverlap, ScanPriority::background);
    // Scan hits are marker addresses; shifting them back to the record start lets read_records add
    // the 32 again.
    for (std::uint64_t& hit : records) hit -= kMarkerOffset;
    const std::vector<std::optional<ResourceValue>> read = read_records(client, records, state.player_nodes);

    RememberedResources remembered{client.pid, state.lineup_key, state.player_nodes, {}, now};
    std::vector<ResourceValue> values;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!read[i]) continue;
        remembered.records.push_back(records[i]);
        values.push_back(*read[i]);
    }
    // An empty find is not remembered, because an empty remembered set would otherwise pass as
    // valid and skip scanning for 20 s.
    if (remembered.records.empty()) state.resources.reset();
    else state.resources = std::move(remembered);
    return values;
}

}  // namespace tarvo
