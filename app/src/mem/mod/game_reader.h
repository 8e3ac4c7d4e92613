// The memory poll: one call that keeps the game clients attached, finds the
// player slots of the running match when it has none, reads the players and
// their armies, decides when the known slots have gone stale and works out the
// match clock.
//
// The poll is a schedule. Every poll reads the slots; while a match is
// readable its watched value is re-validated at most every 5 s; while none is,
// the clients' private memory is measured at most every 750 ms and a full
// search runs at most every 5 s, or at once when a client's memory grew by
// 64 MiB or more (a map loading). Slots whose watched value has not changed
// for 90 s are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "mem/mod/game_client.h"
#include "mem/mod/game_snapshot.h"
#include "mem/mod/mem_player.h"
#include "mem/mod/slot_anchor.h"
#include "mem/units/monotonic_clock.h"
#include "mem/units/unit_reader_state.h"

namespace tarvo {

// Lists the running game clients (find_game_clients in the program; tests hand
// in their own clients).
using GameClientFinder = std::function<Result<std::vector<GameClient>>()>;

// The client and first slot address of the most recent anchor found.
struct RememberedAnchor {
    std::size_t client_index = 0;
    std::uint64_t slot_addr = 0;

    bool operator==(const RememberedAnchor&) const = default;
};

// The poll's state between calls. Owned by one thread and never shared;
// dropping it closes every client handle.
struct GameReader {
    using TimePoint = MonotonicClock::TimePoint;

    // Outlives the anchor: the next search starts in the region that held it.
    std::optional<RememberedAnchor> remembered_anchor;
    UnitReaderState unit_state;
    std::optional<SlotAnchor> anchor;  // client_index is the client it was found in
    std::vector<GameClient> clients;   // in discovery order
    // Per client the size of its private regions at the last check; none
    // before the first check.
    std::optional<std::vector<std::uint64_t>> private_totals;
    std::string status;                         // the reader's status line
    std::optional<std::string> match_identity;  // the last non-empty lineup's names, sorted, joined by "|"
    TimePoint identity_since{};
    std::optional<std::string> observer_tag;  // the last observer-slot search's result
    bool watch_valid = false;
    std::uint32_t watch_value = 0;
    std::optional<TimePoint> failed_since;         // the last full search after a failed read
    std::optional<TimePoint> revalidated_at;       // the last re-validation of the watch candidates
    std::optional<TimePoint> regions_seen_at;      // the last private-memory check
    std::optional<TimePoint> watch_since;          // the last change of the watched value
    std::optional<TimePoint> observer_scanned_at;  // the last observer-slot search

    // Where clients and time come from: empty and null mean find_game_clients
    // and the steady clock.
    GameClientFinder find_clients;
    const MonotonicClock* clock = nullptr;
};

// A reader in its initial state that lists clients with `find_clients` and
// takes time from `clock` (the army reader's time included, which also logs
// to `log` when one is given). The clock must outlive the reader.
GameReader make_game_reader(GameClientFinder find_clients = {}, const MonotonicClock* clock = nullptr,
                            LogSink log = {});

// Now, by the reader's clock.
MonotonicClock::TimePoint game_reader_now(const GameReader& reader);

// Keeps the clients attached: true while every client still runs; otherwise
// drops them all with the anchor and lists the clients afresh, setting
// `status` to the outcome.
bool refresh_game_clients(GameReader& reader);

// One poll. Never fails: problems give the empty snapshot (with the game
// version where a client is attached) and a status line.
GameSnapshot poll_game(GameReader& reader);

// The snapshot of the players read in this poll: applies the 90 s rule to the
// anchor, runs the match clock and reads the armies.
GameSnapshot read_match_state(GameReader& reader, std::vector<MemPlayer> players);

// The battle tag in the observer slot of the first client that has one (none
// when this client is playing). Searches at most once per 5 s; in between it
// answers the last result.
std::optional<std::string> find_observer_tag(GameReader& reader);

// Per client, in order, the total size of its private committed regions.
std::vector<std::uint64_t> private_memory_totals(const std::vector<GameClient>& clients);

}  // namespace tarvo
