// Reading the match history: the filtered list with lineups, single matches,
// matches still waiting for a ladder result and the ladder ids already known.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "common/result.h"
#include "games/history_records.h"
#include "settings/database.h"

namespace tarvo {

inline constexpr uint8_t kRealmFilterAny = 255;

struct HistoryFilter {
    std::optional<int64_t> from;  // lowest started_at, inclusive
    std::optional<int64_t> to;    // started_at bound, exclusive
    std::string text;             // player filter, trimmed before use
    // 255 any realm; 2 only "w3champions"; anything else every other realm, none included
    uint8_t realm = kRealmFilterAny;
};

using Lineups = std::map<int64_t, std::vector<GamePlayerRow>>;

// The history view of the window: its three filter inputs as typed, the
// filter built from them, and the rows and lineups shown.
struct HistoryView {
    std::string db_path;
    std::string player_text;
    std::string from_text;  // "YYYY-MM-DD"
    std::string to_text;    // "YYYY-MM-DD", inclusive
    HistoryFilter filter;   // its realm is set directly by the window
    std::vector<GameRow> rows;
    Lineups lineups;
    std::string failure;  // why the last load could not read the store; empty when it could
};

// The history view loads at most this many matches.
inline constexpr uint32_t kHistoryPageLimit = 500;

// Every function here waits at most `busy_timeout` in all for a lock held
// elsewhere: kShortBusyTimeout on a thread that must keep its pace.

// Finished matches whose result is missing or "unknown", newest first; the
// reason when the store cannot be read.
Result<std::vector<GameRow>> games_unresolved(const std::string& path, uint32_t limit,
                                              std::chrono::milliseconds busy_timeout);

// The ladder match ids stored so far, on the caller's connection; the reason
// when they cannot be read. A stored value that is not text is no id.
Result<std::set<std::string>> games_known_match_ids(SQLite::Database& db);

// The row; none when there is none or the store cannot be read.
std::optional<GameRow> game_by_id(const std::string& path, int64_t id, std::chrono::milliseconds busy_timeout);

// Whether a row has the id, and the row itself unless it cannot be read; the
// reason when the store cannot be opened or read.
struct GameLookup {
    bool found = false;
    std::optional<GameRow> row;
};
Result<GameLookup> game_lookup(const std::string& path, int64_t id, std::chrono::milliseconds busy_timeout);

// The matching rows, newest start first (equal starts: higher id first).
// Rows that cannot be read are skipped (one "games: " line on standard error
// names the first); an empty list also when the store cannot be read.
std::vector<GameRow> history_query(const std::string& path, const HistoryFilter& filter, uint32_t limit,
                                   std::chrono::milliseconds busy_timeout);
// The same, with the reason when the store cannot be opened or read.
Result<std::vector<GameRow>> history_rows(const std::string& path, const HistoryFilter& filter, uint32_t limit,
                                          std::chrono::milliseconds busy_timeout);

// The lineups of the given rows in colour order, read with one statement;
// unreadable lineup rows are skipped; empty on failure.
Lineups history_lineups(const std::string& path, const std::vector<GameRow>& rows,
                        std::chrono::milliseconds busy_timeout);

// Rebuilds the filter from the view's inputs and reloads its rows and
// lineups; a store that cannot be read leaves no rows and its reason. For the
// window: a lock held elsewhere is waited for kShortBusyTimeout at most.
void history_page(HistoryView& view);

}  // namespace tarvo
