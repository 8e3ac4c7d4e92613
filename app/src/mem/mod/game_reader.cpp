/*
 * Runs the memory poll as a state machine over GameReader. poll_game first keeps the clients
 * attached, then either reads players through the current anchor or decides whether to search for
 * a new one. A search tries the region that held the last anchor, then each client in turn; after
 * a search, the next one waits kSearchInterval unless a client's private memory grows sharply.
 * Every poll that reads players goes through read_match_state, which ages the anchor by its
 * watched value, keeps the match clock and reads the armies. All times come from game_reader_now,
 * so an injected clock drives every timer.
 */
#include "mem/mod/game_reader.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "mem/mod/memory_region.h"
#include "mem/mod/name_candidates.h"
#include "mem/mod/player_slots.h"
#include "mem/mod/slot_record.h"
#include "mem/mod/slot_scan.h"
#include "mem/mod/watch_candidates.h"
#include "mem/units/unit_layout.h"

namespace tarvo {

namespace {

using namespace std::chrono_literals;
using TimePoint = GameReader::TimePoint;

constexpr auto kSearchInterval = 5s;
constexpr auto kRevalidateInterval = 5s;
constexpr auto kRegionCheckInterval = 750ms;
constexpr auto kStaleWatchTime = 90s;
constexpr auto kObserverSearchInterval = 5s;
// Private memory growing by this much between two checks means a map is loading.
constexpr std::uint64_t kGrowthForSearch = 0x4000000;

constexpr const char* kNoMatchStatus = "game running, no match in progress";

// Time since `since`; never negative.
std::chrono::nanoseconds elapsed_since(TimePoint since, TimePoint now) {
    return now > since ? std::chrono::nanoseconds(now - since) : std::chrono::nanoseconds(0);
}

// True when there is no earlier time, so the first check of each timer passes at once.
bool at_least(const std::optional<TimePoint>& since, TimePoint now, std::chrono::nanoseconds age) {
    return !since || elapsed_since(*since, now) >= age;
}

const GameClient* client_at(const GameReader& reader, std::size_t index) {
    // Null for an index past the list; remembered_anchor outlives a refresh of the clients, so its
    // index may not fit them.
    return index < reader.clients.size() ? &reader.clients[index] : nullptr;
}

// The anchored client, or the first one when there is no anchor.
const GameClient* anchored_or_first_client(const GameReader& reader) {
    return client_at(reader, reader.anchor ? reader.anchor->client_index : 0);
}

std::optional<std::vector<MemPlayer>> read_anchored_players(const GameReader& reader) {
    if (!reader.anchor) return std::nullopt;
    const GameClient* client = client_at(reader, reader.anchor->client_index);
    if (client == nullptr) return std::nullopt;
    return read_players(*client, *reader.anchor);
}

// The common value of a non-empty list whose values are all equal.
std::optional<std::uint32_t> uniform_value(const std::vector<std::uint32_t>& values) {
    // Example: {7, 7, 7} gives 7; {7, 8} and {} give none, so a value must agree across every slot
    // address.
    if (values.empty()) return std::nullopt;
    for (std::uint32_t value : values) {
        if (value != values.front()) return std::nullopt;
    }
    return values.front();
}

// Keeps the candidates whose value stayed, or only the first that rose (which
// freezes the anchor); searches afresh when none is left.
void revalidate_watch_candidates(const GameClient& client, SlotAnchor& anchor) {
    std::vector<WatchCandidate> kept;
    for (const WatchCandidate& candidate : anchor.watch_candidates) {
        auto value = uniform_value(watch_values_at(client, anchor.slot_addrs, candidate.offset));
        // A candidate that cannot be read, differs between slots or fell is dropped.
        if (!value || *value < candidate.value) continue;
        // Example: candidates at offsets 0x10 (value 5) and 0x20 (value 3); if 0x10 now reads 6,
        // it alone is kept, with value 6, and poll_game stops re-validating because the anchor is
        // frozen.
        if (*value > candidate.value) {
            kept = {{candidate.offset, *value}};
            anchor.watch_frozen = true;
            break;
        }
        kept.push_back(candidate);
    }
    // The fresh search may also find none, which leaves watched_offset empty.
    if (kept.empty()) kept = find_watch_candidates(client, anchor.slot_addrs);
    anchor.watch_candidates = std::move(kept);
    anchor.watched_offset = anchor.watch_candidates.empty()
                                ? std::nullopt
                                : std::optional<std::uint64_t>(anchor.watch_candidates.front().offset);
}

// A new baseline counts as no change; so does memory that shrank.
bool memory_changed(const std::optional<std::vector<std::uint64_t>>& before, const std::vector<std::uint64_t>& now) {
    if (!before) return false;
    // A change in the number of clients counts as a change.
    if (before->size() != now.size()) return true;
    for (std::size_t i = 0; i < now.size(); ++i) {
        // Example: 0x10000000 before and 0x14000000 now grew by 0x4000000, enough for a search;
        // testing now >= before first keeps a shrink from wrapping to a huge unsigned difference.
        if (now[i] >= (*before)[i] && now[i] - (*before)[i] >= kGrowthForSearch) return true;
    }
    return false;
}

// The anchor in the private regions that hold the remembered slot address.
std::optional<SlotAnchor> search_remembered_region(const GameReader& reader) {
    if (!reader.remembered_anchor) return std::nullopt;
    const GameClient* client = client_at(reader, reader.remembered_anchor->client_index);
    if (client == nullptr) return std::nullopt;
    const std::uint64_t address = reader.remembered_anchor->slot_addr;
    std::vector<MemoryRegion> regions = list_memory_regions(*client, true);
    std::erase_if(regions, [address](const MemoryRegion& region) {
        // Keeps only the private regions that contain the address; comparing address - base with
        // size avoids overflowing base + size.
        return !(region.base <= address && address - region.base < region.size);
    });
    if (regions.empty()) return std::nullopt;
    return search_regions_for_anchor(*client, regions);
}

// Stamps failed_since first, so even a search that finds nothing holds off the next one for
// kSearchInterval.
GameSnapshot full_search(GameReader& reader, TimePoint now) {
    reader.failed_since = now;
    reader.anchor.reset();
    reader.revalidated_at.reset();

    std::optional<SlotAnchor> found = search_remembered_region(reader);
    // When the remembered region already gave an anchor, the loop does not run and the remembered
    // client index stands; otherwise found_in follows each client tried.
    std::size_t found_in = found ? reader.remembered_anchor->client_index : 0;
    for (std::size_t i = 0; !found && i < reader.clients.size(); ++i) {
        found = rescan_for_anchor(reader.clients[i]);
        found_in = i;
    }
    // An anchor without slot addresses is not kept, so the remembered anchor always has a first
    // slot.
    if (found && !found->slot_addrs.empty()) {
        found->client_index = found_in;
        reader.remembered_anchor = RememberedAnchor{found_in, found->slot_addrs.front()};
        reader.anchor = std::move(found);
    }

    std::optional<std::vector<MemPlayer>> players = read_anchored_players(reader);
    // With no players, read_match_state still runs with an empty list, so the match clock gives
    // none and the snapshot keeps the version and launcher.
    if (!players) {
        reader.status = kNoMatchStatus;
        return read_match_state(reader, {});
    }
    reader.status = fmt::format("match detected: {} players", players->size());
    return read_match_state(reader, std::move(*players));
}

// Applies the 90 s rule: a watch state that has not changed for 90 s drops
// the anchor, and the next poll searches at once.
void check_watched_value(GameReader& reader, TimePoint now) {
    // Requires reader.anchor to be set; read_match_state calls this only then.
    const SlotAnchor& anchor = *reader.anchor;
    std::optional<std::uint32_t> current;
    const GameClient* client = client_at(reader, anchor.client_index);
    if (anchor.watched_offset && client != nullptr) {
        current = uniform_value(watch_values_at(*client, anchor.slot_addrs, *anchor.watched_offset));
    }
    if (!reader.watch_since) reader.watch_since = now;
    // Unchanged means the same readability and, when readable, the same value; a value that stays
    // unreadable also counts as unchanged and ages the anchor.
    const bool unchanged = current.has_value() == reader.watch_valid && (!current || *current == reader.watch_value);
    if (!unchanged) {
        reader.watch_valid = current.has_value();
        reader.watch_value = current.value_or(0);
        reader.watch_since = now;
        return;
    }
    // Clearing failed_since along with the anchor lets the next poll search at once instead of
    // waiting kSearchInterval.
    if (elapsed_since(*reader.watch_since, now) >= kStaleWatchTime) {
        reader.anchor.reset();
        reader.watch_valid = false;
        reader.watch_since.reset();
        reader.failed_since.reset();
        reader.revalidated_at.reset();
    }
}

std::string lineup_identity(const std::vector<MemPlayer>& players) {
    std::vector<std::string_view> names;
    names.reserve(players.size());
    for (const MemPlayer& player : players) names.push_back(player.name);
    // Sorting makes the identity independent of slot order: players B and A give "A|B" in either
    // order.
    std::sort(names.begin(), names.end());
    return fmt::format("{}", fmt::join(names, "|"));
}

// Milliseconds since the lineup was first seen; 0 for a new lineup, none
// without players.
std::optional<std::uint32_t> match_clock(GameReader& reader, const std::vector<MemPlayer>& players, TimePoint now) {
    if (players.empty()) return std::nullopt;
    std::string identity = lineup_identity(players);
    if (reader.match_identity != identity) {
        reader.match_identity = std::move(identity);
        reader.identity_since = now;
        return 0;
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed_since(reader.identity_since, now)).count();
    // The milliseconds are clamped to the uint32_t range.
    return static_cast<std::uint32_t>(std::min<std::int64_t>(ms, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

GameReader make_game_reader(GameClientFinder find_clients, const MonotonicClock* clock, LogSink log) {
    GameReader reader;
    reader.find_clients = std::move(find_clients);
    reader.clock = clock;
    // The army reader shares the reader's clock, so both keep the same time.
    reader.unit_state.clock = clock;
    reader.unit_state.log = std::move(log);
    return reader;
}

TimePoint game_reader_now(const GameReader& reader) {
    // A null clock means the steady clock.
    return (reader.clock != nullptr ? *reader.clock : steady_monotonic_clock()).now();
}

bool refresh_game_clients(GameReader& reader) {
    // Keeps the clients only when there are some and each one still runs; a single ended client
    // drops them all along with the anchor.
    if (!reader.clients.empty() &&
        std::all_of(reader.clients.begin(), reader.clients.end(), client_still_running)) {
        return true;
    }
    reader.clients.clear();
    reader.anchor.reset();
    // An empty finder falls back to find_game_clients.
    Result<std::vector<GameClient>> found = reader.find_clients ? reader.find_clients() : find_game_clients();
    if (!found) {
        reader.status = found.error();
        return false;
    }
    std::vector<GameClient> clients = std::move(found).value();
    if (clients.empty()) {
        // A finder that lists nothing without saying why.
        reader.status = std::string(kGameExeName) + " is not running";
        return false;
    }
    // The version in the status line is the first client's.
    reader.status = fmt::format("attached to {} Warcraft III client(s) (version {})", clients.size(),
                                clients.front().version.value_or("?"));
    reader.clients = std::move(clients);
    return true;
}

GameSnapshot poll_game(GameReader& reader) {
    if (!refresh_game_clients(reader)) return {};

    if (std::optional<std::vector<MemPlayer>> players = read_anchored_players(reader)) {
        const TimePoint now = game_reader_now(reader);
        // Re-validates at most every kRevalidateInterval, and never once the anchor is frozen.
        if (at_least(reader.revalidated_at, now, kRevalidateInterval)) {
            reader.revalidated_at = now;
            SlotAnchor& anchor = *reader.anchor;
            const GameClient* client = client_at(reader, anchor.client_index);
            if (client != nullptr && !anchor.watch_frozen) revalidate_watch_candidates(*client, anchor);
        }
        return read_match_state(reader, std::move(*players));
    }

    const TimePoint now = game_reader_now(reader);
    // Within kSearchInterval of the last search, a new search runs only when private memory grew;
    // memory is measured at most every kRegionCheckInterval.
    if (!at_least(reader.failed_since, now, kSearchInterval)) {
        bool changed = false;
        if (at_least(reader.regions_seen_at, now, kRegionCheckInterval)) {
            reader.regions_seen_at = now;
            std::vector<std::uint64_t> totals = private_memory_totals(reader.clients);
            // The first measurement only sets the baseline and never triggers a search.
            changed = memory_changed(reader.private_totals, totals);
            reader.private_totals = std::move(totals);
        }
        if (!changed) {
            GameSnapshot snapshot;
            // Between searches the snapshot carries only the game version.
            if (const GameClient* client = anchored_or_first_client(reader)) snapshot.game_version = client->version;
            return snapshot;
        }
    }
    return full_search(reader, now);
}

GameSnapshot read_match_state(GameReader& reader, std::vector<MemPlayer> players) {
    const TimePoint now = game_reader_now(reader);
    // The 90 s rule applies only while an anchor is held.
    if (reader.anchor) check_watched_value(reader, now);

    GameSnapshot snapshot;
    snapshot.clock_ms = match_clock(reader, players, now);
    if (const GameClient* client = anchored_or_first_client(reader)) {
        snapshot.armies = discover_unit_layout(reader.unit_state, *client, players);
        snapshot.game_version = client->version;
        // The launcher comes from a fresh process snapshot on every poll.
        snapshot.launcher = parent_process_of(*client);
    }
    // A lineup counts as in game only with two or more players.
    snapshot.in_game = players.size() >= 2;
    snapshot.players = std::move(players);
    return snapshot;
}

std::optional<std::string> find_observer_tag(GameReader& reader) {
    if (!refresh_game_clients(reader)) return std::nullopt;
    const TimePoint now = game_reader_now(reader);
    // Between scans the cached tag is answered, even when it is none.
    if (!at_least(reader.observer_scanned_at, now, kObserverSearchInterval)) return reader.observer_tag;
    reader.observer_scanned_at = now;

    std::optional<std::string> tag;
    for (const GameClient& client : reader.clients) {
        // Clients and their observer slots are tried in order; the first slot that gives a tag
        // ends both loops.
        for (std::uint64_t slot : scan_observer_regions(client, list_memory_regions(client, true))) {
            tag = observer_slot_tag(client, slot);
            if (tag) break;
        }
        if (tag) break;
    }
    reader.observer_tag = tag;
    return tag;
}

std::vector<std::uint64_t> private_memory_totals(const std::vector<GameClient>& clients) {
    std::vector<std::uint64_t> totals;
    totals.reserve(clients.size());
    for (const GameClient& client : clients) {
        std::uint64_t total = 0;
        // Sums the sizes of the private regions, the same list that search_remembered_region
        // filters.
        for (const MemoryRegion& region : list_memory_regions(client, true)) total += region.size;
        totals.push_back(total);
    }
    return totals;
}

}  // namespace tarvo
