// --apmscan: looks for per-player counters in the game's player objects (u32
// fields, and values behind their handle slots, that only grow while a match
// runs, such as the count of a player's actions).
//
// Memory read: every client's private memory (the registry marker search on
// the scan workers, the unit layout discovery), the registry and instance
// lists, the first 2048 bytes of every mapped player object and the values
// behind its 256 handle slots, three times per client. Waits: 2 x 3 s per
// client with two or more player objects. No files.
// Sample lines:
//   pid 4242  2 player objects, colours [0, 1]
//   watched 6.0s in 3 samples
//     +0x1f0  318@6.00/s   486@12.00/s
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mem/mod/game_client.h"
#include "mem/mod/mem_player.h"
#include "mem/units/unit_reader_state.h"
#include "mem/unitscan/probe_context.h"

namespace tarvo {

std::string cli_apmscan(const ProbeContext& context);

// The report over the clients, one after the other, for the lineup of one
// poll; "no match in progress" for an empty lineup.
std::string scan_counter_clients(const ProbeContext& context, const std::vector<GameClient>& clients,
                                 const std::vector<MemPlayer>& lineup);

// The part of one client, for the lineup of one poll.
void scan_player_counters(std::string& report, const ProbeContext& context, const GameClient& client,
                          const std::vector<MemPlayer>& lineup);

// Exactly 2048 bytes of each object; an empty copy when the read fails.
std::vector<std::vector<std::uint8_t>> sample_player_objects(const GameClient& client,
                                                             const std::vector<PlayerNode>& objects);

using SlotValues = std::vector<std::optional<std::uint32_t>>;

// The values behind the 256 handle slots (8 bytes apart) of each object; an
// empty list for each without a layout.
std::vector<SlotValues> sample_handle_slots(const GameClient& client, const std::vector<PlayerNode>& objects,
                                            const std::optional<UnitLayout>& layout);

struct RiseEntry {
    std::uint32_t last = 0;  // the value at the third sample
    double rate = 0;         // per second over the span

    bool operator==(const RiseEntry&) const = default;
};

struct RiseRecord {
    std::uint64_t offset = 0;
    std::vector<RiseEntry> players;  // in mapped order

    bool operator==(const RiseRecord&) const = default;
};

// "{last}@{rate:.2}/s" per player.
std::vector<std::string> format_rise_entries(const RiseRecord& record);

// "  none", or up to 24 record lines and "  ... and {} more".
void write_rise_section(std::string& report, const std::vector<RiseRecord>& records);

// One sample of every mapped object.
struct CounterSample {
    double seconds = 0;  // since sampling began
    std::vector<std::vector<std::uint8_t>> objects;
    std::vector<SlotValues> slots;
};

// The three lists over three samples: the words that rose in every player
// at every sample, the handle values that did, and the words that rose in
// some players and stayed level in the others.
struct RiseLists {
    std::vector<RiseRecord> every_word;
    std::vector<RiseRecord> every_handle;
    std::vector<RiseRecord> some_words;
};
RiseLists find_rises(const std::vector<CounterSample>& samples);

}  // namespace tarvo
