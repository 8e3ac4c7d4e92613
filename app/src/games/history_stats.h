// The statistics the overlay shows about the user: today's record, the
// current streak, the record per opponent race and today's rating series.
// The user's tag is compared with the recorded tag ignoring ASCII case.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "common/result.h"
#include "games/history_records.h"

namespace tarvo {

struct DailyCounts {
    uint32_t wins = 0;
    uint32_t losses = 0;
    uint32_t draws = 0;
    uint32_t unknown = 0;

    bool operator==(const DailyCounts&) const = default;
};

struct Streak {
    uint32_t count = 0;
    GameOutcome outcome = GameOutcome::undecided;  // undecided: no streak
};

struct RaceRecordRow {
    uint32_t opponent_race = 0;  // 1 to 4
    uint32_t wins = 0;
    uint32_t losses = 0;
};

// The four statistics below read the store on the caller's connection; a
// statement that fails throws, a value of another type gives the empty
// statistic.

// Results of the finished matches started since the start of the statistics day.
DailyCounts results_since(SQLite::Database& db, const std::string& tag, uint32_t day_start_hour, int64_t now);

// The run of equal results among the newest `n` finished matches; an
// unresolved newest match hides the streak.
Streak recent_results(SQLite::Database& db, const std::string& tag, uint32_t n);

// Won and lost matches per opponent race (1 to 4), over all time.
std::vector<RaceRecordRow> race_record(SQLite::Database& db, const std::string& tag);

// The ratings of the matches started since the start of the statistics day, oldest first.
std::vector<double> mmr_series_since(SQLite::Database& db, const std::string& tag, uint32_t day_start_hour,
                                     int64_t now);

// The streak looks at this many newest matches.
inline constexpr uint32_t kStreakWindow = 50;

// What the overlay shows about the user's history.
struct HistoryStatistics {
    DailyCounts daily;
    Streak streak;
    std::vector<RaceRecordRow> race_record;
    std::vector<double> mmr_series;
};

// The four on one connection, which waits at most `busy_timeout` for a lock
// held elsewhere; the reason when the store cannot be read. A store without
// history gives empty statistics.
Result<HistoryStatistics> history_statistics(const std::string& path, const std::string& tag,
                                             uint32_t day_start_hour, int64_t now,
                                             std::chrono::milliseconds busy_timeout);

}  // namespace tarvo
