/*
 * Reads the realtime clock and converts between Unix seconds, file time (100 ns ticks since 1601)
 * and the local calendar. Conversion to file time saturates at the int64 limits. Conversion back
 * rounds towards minus infinity, so times before 1970 map consistently.
 */
#include "platform/clock.h"

#include <ctime>
#include <limits>

namespace tarvo {

namespace {

// C++ division truncates towards zero, so the quotient is lowered for a negative value with a
// remainder: -7/2 gives -3, then -4.
int64_t floor_div(int64_t value, int64_t divisor) {
    int64_t quotient = value / divisor;
    if (value % divisor != 0 && value < 0) --quotient;
    return quotient;
}

timespec realtime_now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

}  // namespace

LocalDateTime local_date_time_now() { return local_date_time_at(unix_seconds_now()); }

LocalDateTime local_date_time_at(int64_t unix_seconds) {
    // localtime_r need not look at TZ again; tzset makes it follow the current value.
    tzset();
    time_t now = static_cast<time_t>(unix_seconds);
    tm local{};
    LocalDateTime moment;
    // When the conversion fails, the default 1970-01-01 00:00:00 is returned.
    if (localtime_r(&now, &local) == nullptr) return moment;
    moment.year = local.tm_year + 1900;
    moment.month = static_cast<uint32_t>(local.tm_mon + 1);
    moment.day = static_cast<uint32_t>(local.tm_mday);
    moment.hour = static_cast<uint32_t>(local.tm_hour);
    moment.minute = static_cast<uint32_t>(local.tm_min);
    // A leap second shows as 60; the history clock has no such second.
    moment.second = static_cast<uint32_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    return moment;
}

int64_t file_time_now() {
    timespec now = realtime_now();
    // tv_nsec / 100 adds the sub-second ticks. For example, 1.5 s after the Unix epoch gives
    // 116444736000000000 + 10000000 + 5000000.
    return unix_seconds_to_file_time(static_cast<int64_t>(now.tv_sec)) + now.tv_nsec / 100;
}

int64_t unix_seconds_now() { return static_cast<int64_t>(realtime_now().tv_sec); }

int64_t file_time_to_unix_seconds(int64_t file_time) {
    // Flooring matters before 1601: file time -1 gives -1 whole second, so the result is
    // -11644473601, not -11644473600.
    return floor_div(file_time, kFileTimeTicksPerSecond) - kFileTimeUnixEpoch / kFileTimeTicksPerSecond;
}

int64_t unix_seconds_to_file_time(int64_t seconds) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    constexpr int64_t kEpochSeconds = kFileTimeUnixEpoch / kFileTimeTicksPerSecond;
    // The bounds are checked before adding and multiplying, so neither can overflow; any value
    // past them saturates.
    if (seconds > (kMax / kFileTimeTicksPerSecond) - kEpochSeconds) return kMax;
    if (seconds < (kMin / kFileTimeTicksPerSecond) - kEpochSeconds) return kMin;
    return (seconds + kEpochSeconds) * kFileTimeTicksPerSecond;
}

}  // namespace tarvo
