// The three clocks of the program: the local calendar (what the wall clock on
// the user's desk shows), UTC on the file-time scale (comparable with the
// last-write times of files) and a monotonic clock for waits.
#pragma once

#include <chrono>
#include <cstdint>

namespace tarvo {

// The local date and time of one moment, milliseconds dropped.
struct LocalDateTime {
    int32_t year = 1970;
    uint32_t month = 1;
    uint32_t day = 1;
    uint32_t hour = 0;
    uint32_t minute = 0;
    uint32_t second = 0;
};

// 100-nanosecond ticks between 1601-01-01 and 1970-01-01 (UTC).
inline constexpr int64_t kFileTimeUnixEpoch = 116444736000000000;
inline constexpr int64_t kFileTimeTicksPerSecond = 10000000;

// The local calendar time now (the system's time zone, TZ included).
LocalDateTime local_date_time_now();

// The local calendar time of whole Unix seconds.
LocalDateTime local_date_time_at(int64_t unix_seconds);

// UTC now in 100-nanosecond ticks since 1601-01-01.
int64_t file_time_now();

// UTC now in whole seconds since the Unix epoch (rounded towards minus infinity).
int64_t unix_seconds_now();

// Whole Unix seconds of a file time, rounded towards minus infinity.
int64_t file_time_to_unix_seconds(int64_t file_time);

// The file time of whole Unix seconds (saturating at the ends of the range).
int64_t unix_seconds_to_file_time(int64_t seconds);

using MonotonicTime = std::chrono::steady_clock::time_point;

inline MonotonicTime monotonic_now() { return std::chrono::steady_clock::now(); }

}  // namespace tarvo
