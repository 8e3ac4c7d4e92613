// Calendar arithmetic of the match history. History times are seconds of the
// local wall clock counted from 1970-01-01 00:00 as if the local date and time
// were UTC, so every conversion here is plain arithmetic without time zones.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace tarvo {

// Proleptic Gregorian day number, 1970-01-01 being day 0. Arguments are not
// validated: month 13 or day 0 simply continue the arithmetic.
int64_t days_from_civil(uint32_t year, uint32_t month, uint32_t day);

// "YYYY-MM-DD" (parts of any width, optional leading "+", surrounding white
// space ignored) as the first second of that day; none for any other shape.
std::optional<int64_t> parse_iso_date(std::string_view text);

// "YYYY-MM-DD HH:MM:SS" of a history time, negative times included.
std::string format_unix_time(int64_t seconds);

// A local calendar moment on the history scale.
int64_t local_clock_seconds(const LocalDateTime& moment);

// The start of the statistics day that contains `now`: the most recent moment
// at which the clock showed the day-start hour (capped at 23).
int64_t day_start_since(uint32_t day_start_hour, int64_t now);

}  // namespace tarvo
