/*
 * Looks for per-player counters in each client's player objects. It locates the registry through a
 * marker, maps player objects from the registry nodes against the lineup, and discovers the unit
 * layout for handle slots. It then takes three samples, three seconds apart, of each player's
 * object bytes and slot values. find_rises compares the samples to list words and slot values that
 * grew for every player at every step, and words that grew for some players while staying level
 * for the rest. A client with fewer than two mapped player objects gets a one-line note and is
 * skipped.
 */
#include "mem/unitscan/player_counters.h"

#include <array>
#include <chrono>
#include <functional>
#include <iterator>

#include <fmt/format.h>

#include "common/debug_form.h"
#include "common/number_text.h"
#include "mem/mod/process_read.h"
#include "mem/units/byte_fields.h"
#include "mem/units/handle_table.h"
#include "mem/units/marker_scan.h"
#include "mem/units/player_nodes.h"
#include "mem/units/registry_list.h"
#include "mem/units/unit_layout.h"

namespace tarvo {

namespace {

// Each player object is copied as 0x800 bytes, so word offsets run from 0 to 0x7fc.
constexpr std::size_t kObjectBytes = 0x800;
constexpr std::size_t kSlotCount = 256;
// Slot n is reported at offset n*8; slot 3, for example, prints as +0x018.
constexpr std::size_t kSlotStep = 8;
// find_rises indexes samples 0 to 2 directly and returns empty lists for any other count.
constexpr std::size_t kSampleCount = 3;
constexpr std::chrono::milliseconds kSamplePause{3000};
constexpr std::size_t kRecordsShown = 24;

using Values = std::array<std::uint32_t, kSampleCount>;
// A player's values at one place in every sample, or none when a sample lacks it.
using ValuesOf = std::function<std::optional<Values>(std::size_t player)>;

// Returns none if any sample's copy is too short at the offset, including the empty copy left by a
// failed read. Through every_player, that excludes the whole offset.
std::optional<Values> word_values(const std::vector<CounterSample>& samples, std::size_t player, std::size_t offset) {
    Values values{};
    for (std::size_t s = 0; s < kSampleCount; ++s) {
        auto value = u32_at(samples[s].objects[player], offset);
        if (!value) return std::nullopt;
        values[s] = *value;
    }
    return values;
}

// A slot beyond the sampled list, or empty in any sample, makes the player's values absent.
// Without a layout the list is empty, so every slot fails.
std::optional<Values> slot_values(const std::vector<CounterSample>& samples, std::size_t player, std::size_t slot) {
    Values values{};
    for (std::size_t s = 0; s < kSampleCount; ++s) {
        const SlotValues& slots = samples[s].slots[player];
        if (slot >= slots.size() || !slots[slot]) return std::nullopt;
        values[s] = *slots[slot];
    }
    return values;
}

// The record of a place where every player has its values: the third value
// and the unsigned rise over the span per second.
RiseRecord rise_record(std::uint64_t offset, const std::vector<Values>& players, double span) {
    RiseRecord record{offset, {}};
    for (const Values& values : players) {
        // The subtraction is unsigned, so a fall would wrap, but each caller passes only values
        // that never fell. For example, 300 rising to 318 over 3.0 s gives 6.00/s.
        record.players.push_back({values[2], static_cast<double>(values[2] - values[0]) / span});
    }
    return record;
}

// Stops at the first player without values, so a place counts only when every player has all three
// values.
std::optional<std::vector<Values>> every_player(std::size_t player_count, const ValuesOf& values_of) {
    std::vector<Values> players;
    for (std::size_t p = 0; p < player_count; ++p) {
        auto values = values_of(p);
        if (!values) return std::nullopt;
        players.push_back(*values);
    }
    return players;
}

// rose_every_sample needs a strict rise at both steps: 5,5,6 fails it but passes never_fell.
bool rose_every_sample(const Values& v) { return v[1] > v[0] && v[2] > v[1]; }
bool never_fell(const Values& v) { return v[1] >= v[0] && v[2] >= v[1]; }

std::vector<CounterSample> take_samples(const ProbeContext& context, const GameClient& client,
                                        const std::vector<PlayerNode>& objects,
                                        const std::optional<UnitLayout>& layout) {
    std::vector<CounterSample> samples;
    // Times are measured from before the first read, so sample 0 sits near 0 s and sample 2 near 6
    // s.
    const MonotonicTime start = context.clock->now();
    for (std::size_t s = 0; s < kSampleCount; ++s) {
        if (s > 0) context.clock->sleep_for(kSamplePause);
        CounterSample sample;
        // The timestamp is taken before the reads of this sample.
        sample.seconds = std::chrono::duration<double>(context.clock->now() - start).count();
        sample.objects = sample_player_objects(client, objects);
        sample.slots = sample_handle_slots(client, objects, layout);
        samples.push_back(std::move(sample));
    }
    return samples;
}

std::optional<UnitLayout> discover_layout(const ProbeContext& context, const GameClient& client,
                                          const std::vector<MemPlayer>& lineup) {
    // A fresh reader state runs discovery only for its layout; the armies it returns are not used
    // here.
    ProbeMonotonicClock time(*context.clock);
    UnitReaderState state;
    state.clock = &time;
    state.log = context.log;
    discover_unit_layout(state, client, lineup);
    return state.layout;
}

}  // namespace

std::vector<std::vector<std::uint8_t>> sample_player_objects(const GameClient& client,
                                                             const std::vector<PlayerNode>& objects) {
    std::vector<std::vector<std::uint8_t>> copies;
    for (const PlayerNode& object : objects) {
        // A failed read leaves an empty copy in place, so copies stay aligned with objects by
        // index.
        copies.push_back(read_process_bytes(client, object.object, kObjectBytes).value_or(std::vector<std::uint8_t>{}));
    }
    return copies;
}

std::vector<SlotValues> sample_handle_slots(const GameClient& client, const std::vector<PlayerNode>& objects,
                                            const std::optional<UnitLayout>& layout) {
    std::vector<SlotValues> values;
    for (const PlayerNode& object : objects) {
        // Without a layout each player gets an empty list, so no slot can qualify in find_rises.
        values.push_back(layout ? read_handle_slots(client, object.object, *layout, kSlotCount, kSlotStep)
                                : SlotValues{});
    }
    return values;
}

std::vector<std::string> format_rise_entries(const RiseRecord& record) {
    std::vector<std::string> texts;
    for (const RiseEntry& entry : record.players) {
        texts.push_back(fmt::format("{}@{}/s", entry.last, fixed_number_text(entry.rate, 2)));
    }
    return texts;
}

void write_rise_section(std::string& report, const std::vector<RiseRecord>& records) {
    if (records.empty()) {
        report += "  none\n";
        return;
    }
    auto out = std::back_inserter(report);
    for (std::size_t i = 0; i < records.size() && i < kRecordsShown; ++i) {
        fmt::format_to(out, "  +0x{:03x}  {}\n", records[i].offset, fmt::join(format_rise_entries(records[i]), "   "));
    }
    if (records.size() > kRecordsShown) fmt::format_to(out, "  ... and {} more\n", records.size() - kRecordsShown);
}

RiseLists find_rises(const std::vector<CounterSample>& samples) {
    RiseLists lists;
    if (samples.size() != kSampleCount) return lists;
    // The player count comes from the first sample. Every sample covers the same objects list, so
    // the counts agree.
    const std::size_t players = samples[0].objects.size();
    const double span = samples[2].seconds - samples[0].seconds;
    for (std::size_t offset = 0; offset + 4 <= kObjectBytes; offset += 4) {
        auto values = every_player(players, [&](std::size_t p) { return word_values(samples, p, offset); });
        if (!values) continue;
        // every needs a strict rise in every player, and level needs no player to fall. A player
        // whose third value beats its first sets some_rose, otherwise some_level. With players at
        // 1,2,3 and 4,4,4, the offset lands in some_words and not in every_word.
        bool every = true, level = true, some_rose = false, some_level = false;
        for (const Values& v : *values) {
            every = every && rose_every_sample(v);
            level = level && never_fell(v);
            if (v[2] > v[0]) some_rose = true;
            else some_level = true;
        }
        if (every) lists.every_word.push_back(rise_record(offset, *values, span));
        if (level && some_rose && some_level) lists.some_words.push_back(rise_record(offset, *values, span));
    }
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        auto values = every_player(players, [&](std::size_t p) { return slot_values(samples, p, slot); });
        if (!values) continue;
        bool every = true;
        for (const Values& v : *values) every = every && rose_every_sample(v);
        // Handle records carry slot * 8 as their offset so they print like field offsets.
        if (every) lists.every_handle.push_back(rise_record(slot * kSlotStep, *values, span));
    }
    return lists;
}

void scan_player_counters(std::string& report, const ProbeContext& context, const GameClient& client,
                          const std::vector<MemPlayer>& lineup) {
    auto out = std::back_inserter(report);
    std::vector<std::uint64_t> hits = scan_registry_markers(client);
    if (hits.empty()) {
        report += "registry: marker not found\n";
        return;
    }
    // Only the first marker hit is used, and the registry list is read from 0x20 below it.
    const std::vector<RegistryEntry> entries = list_registry_nodes(client, hits.front() - 0x20);
    const std::vector<PlayerNode> objects = map_player_nodes(client, entries, lineup);
    // Rise comparisons need at least two players, so a single mapped object ends this client's
    // part.
    if (objects.size() < 2) {
        fmt::format_to(out, "only {} player object(s) mapped\n", objects.size());
        return;
    }
    std::vector<std::uint32_t> colours;
    for (const PlayerNode& object : objects) colours.push_back(object.color);
    fmt::format_to(out, "pid {}  {} player objects, colours {}\n", client.pid, objects.size(), debug_form(colours));

    const std::optional<UnitLayout> layout = discover_layout(context, client, lineup);
    // The note only warns; sampling goes ahead with whatever layout discovery returned.
    if (!layout || !layout->handle_table_address || !layout->entry_array_offset) {
        report += "handle chain not resolved \xE2\x80\x94 only raw fields below\n";
    }
    const std::vector<CounterSample> samples = take_samples(context, client, objects, layout);
    const RiseLists lists = find_rises(samples);
    // take_samples always returns three samples, so index 2 is in range here.
    fmt::format_to(out, "\nwatched {}s in {} samples\n", fixed_number_text(samples[2].seconds - samples[0].seconds, 1),
                   samples.size());
    report += "\nfields of CPlayer that rose in every player, every sample:\n";
    write_rise_section(report, lists.every_word);
    report += "\nhandle values that rose the same way:\n";
    write_rise_section(report, lists.every_handle);
    report += "\nfields that rose for some players but not all:\n";
    write_rise_section(report, lists.some_words);
}

std::string cli_apmscan(const ProbeContext& context) {
    Result<std::vector<GameClient>> clients = every_game_client(context);
    // An error while listing the clients becomes the whole report.
    if (!clients) return clients.error() + "\n";
    return scan_counter_clients(context, *clients, probe_lineup(context));
}

std::string scan_counter_clients(const ProbeContext& context, const std::vector<GameClient>& clients,
                                 const std::vector<MemPlayer>& lineup) {
    // Checked before any client is touched, so an empty lineup costs no reads or waits.
    if (lineup.empty()) return "no match in progress\n";
    std::string report;
    // Clients are scanned in turn, and each one that maps two or more players adds its own 6 s of
    // waiting.
    for (const GameClient& client : clients) scan_player_counters(report, context, client, lineup);
    return report;
}

}  // namespace tarvo
