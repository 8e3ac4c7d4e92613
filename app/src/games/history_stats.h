// The statistics the overlay shows about the user: today's record, the
// current streak, the record per opponent race and today's rating series.
// The user's tag is compared with the recorded tag ignoring ASCII case.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// Results of the finished matches started since the start of the statistics day.
DailyCounts results_since(const std::string& path, const std::string& tag, uint32_t day_start_hour, int64_t now);

// The run of equal results among the newest `n` finished matches; an
// unresolved newest match hides the streak.
Streak recent_results(const std::string& path, const std::string& tag, uint32_t n);

// Won and lost matches per opponent race (1 to 4), over all time.
std::vector<RaceRecordRow> race_record(const std::string& path, const std::string& tag);

// The ratings of the matches started since the start of the statistics day, oldest first.
std::vector<double> mmr_series_since(const std::string& path, const std::string& tag, uint32_t day_start_hour,
                                     int64_t now);

}  // namespace tarvo
