/*
 * Converts between calendar dates and the history's second counts with integer arithmetic alone.
 * days_from_civil and civil_from_days map proleptic Gregorian dates to days since 1970-01-01. They
 * use 400-year eras of 146097 days and years that start in March, so the leap day comes last.
 * Parsing, formatting, the local clock and the statistics day all build on these two with 86400
 * seconds a day.
 */
#include "games/civil_time.h"

#include <charconv>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "common/text.h"

namespace tarvo {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

int64_t floor_div(int64_t value, int64_t divisor) {
    int64_t quotient = value / divisor;
    // Division truncates toward zero; this rounds down instead, so floor_div(-1, 400) is -1 and
    // negative values land in the earlier era.
    if (value % divisor != 0 && value < 0) --quotient;
    return quotient;
}

struct CivilDate {
    int64_t year;
    uint32_t month;
    uint32_t day;
};

// The inverse of days_from_civil.
CivilDate civil_from_days(int64_t days) {
    // 719468 moves day 0 from 1970-01-01 to 0000-03-01, the start of a March-based era. For
    // example, day 0 gives doe 135080, yoe 369, doy 306 and mp 10: January 1, 1970.
    int64_t z = days + 719468;
    int64_t era = floor_div(z, 146097);
    int64_t doe = z - era * 146097;                                      // [0, 146096]
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // [0, 365]
    int64_t mp = (5 * doy + 2) / 153;                                     // [0, 11]
    auto day = static_cast<uint32_t>(doy - (153 * mp + 2) / 5 + 1);
    auto month = static_cast<uint32_t>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year, so they belong to the next civil year.
    int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

// An unsigned 32-bit decimal: optional "+", then at least one digit, nothing else.
std::optional<uint32_t> parse_date_part(std::string_view part) {
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    if (part.empty()) return std::nullopt;
    for (char c : part) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    uint32_t value = 0;
    auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // from_chars reports out-of-range past the uint32 maximum, so "4294967296" yields none.
    if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
    return value;
}

}  // namespace

int64_t days_from_civil(uint32_t year, uint32_t month, uint32_t day) {
    // January and February count in the previous year, keeping the leap day last. For 1970-01-01,
    // y 1969, mp 10 and doy 307 sum to exactly 719469.
    int64_t y = static_cast<int64_t>(year) - (month < 3 ? 1 : 0);
    int64_t era = floor_div(y, 400);
    int64_t yoe = y - era * 400;
    int64_t mp = month < 3 ? static_cast<int64_t>(month) + 9 : static_cast<int64_t>(month) - 3;
    int64_t doy = (153 * mp + 2) / 5 + static_cast<int64_t>(day);
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719469;
}

std::optional<int64_t> parse_iso_date(std::string_view text) {
    std::string_view trimmed = trim_white_space(text);
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t dash = trimmed.find('-', start);
        // An npos count takes the rest of the text.
        parts.push_back(trimmed.substr(start, dash == std::string_view::npos ? dash : dash - start));
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    // "2024-01" has two parts and "1-2-3-4" has four; both yield none.
    if (parts.size() != 3) return std::nullopt;
    auto year = parse_date_part(parts[0]);
    auto month = parse_date_part(parts[1]);
    auto day = parse_date_part(parts[2]);
    if (!year || !month || !day) return std::nullopt;
    return days_from_civil(*year, *month, *day) * kSecondsPerDay;
}

std::string format_unix_time(int64_t seconds) {
    // Written so that no step overflows, even at the ends of the i64 range.
    int64_t days = seconds / kSecondsPerDay;
    // A negative remainder is moved into [0, 86399] with one day less. For example, -1 becomes day
    // -1 at 86399: 1969-12-31 23:59:59.
    int64_t secs = seconds % kSecondsPerDay;
    if (secs < 0) {
        secs += kSecondsPerDay;
        --days;
    }
    CivilDate date = civil_from_days(days);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", date.year, date.month, date.day, secs / 3600,
                       secs / 60 % 60, secs % 60);
}

int64_t local_clock_seconds(const LocalDateTime& moment) {
    // A year before 1 never comes from a clock; clamp so the unsigned argument stays sane.
    uint32_t year = moment.year < 0 ? 0 : static_cast<uint32_t>(moment.year);
    return days_from_civil(year, moment.month, moment.day) * kSecondsPerDay + int64_t{moment.hour} * 3600 +
           int64_t{moment.minute} * 60 + int64_t{moment.second};
}

int64_t day_start_since(uint32_t day_start_hour, int64_t now) {
    int64_t hour_offset = int64_t{day_start_hour > 23 ? 23 : day_start_hour} * 3600;
    // 128-bit values keep day * 86400 from overflowing at the ends of the int64 range.
    __int128 day = floor_div(now, kSecondsPerDay);
    __int128 into_day = now - day * kSecondsPerDay;
    // Before the start hour, the statistics day began on the previous date. With hour 4, 02:00
    // gives 04:00 of the day before.
    if (into_day < hour_offset) --day;
    __int128 since = day * kSecondsPerDay + hour_offset;
    // Only a clock at the very start of the i64 range reaches below it.
    if (since < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(since);
}

}  // namespace tarvo
