/*
 * Checks the calendar helpers: day numbers from civil dates, Unix seconds formatted as date and
 * time text, ISO dates parsed back to seconds, the start of a day that begins at a chosen hour,
 * and a local clock reading turned into seconds. The round-trip test ties formatting to parsing
 * over a wide span of days, so a change to either must keep them inverse.
 */
#include <gtest/gtest.h>

#include "games/civil_time.h"

namespace tarvo {
namespace {

TEST(CivilTime, DaysFromCivil) {
    struct Case {
        uint32_t y, m, d;
        int64_t days;
    };
    // Day numbers count from 1970-01-01 as 0. Out-of-range fields are not refused but carried
    // forward. For example, 2024-02-29 is 19782, so Feb 30 and Mar 1 both give 19783, and Mar 0
    // falls back to 19782.
    const Case cases[] = {
        {1970, 1, 1, 0},     {1969, 12, 31, -1},  {2000, 3, 1, 11017}, {2024, 2, 29, 19782},
        {2024, 3, 1, 19783}, {2024, 2, 30, 19783},  // no validation: Feb 30 continues into March
        {2024, 3, 0, 19782}, {0, 1, 1, -719528},
    };
    for (const Case& c : cases) EXPECT_EQ(days_from_civil(c.y, c.m, c.d), c.days) << c.y << "-" << c.m << "-" << c.d;
}

TEST(CivilTime, FormatUnixTime) {
    EXPECT_EQ(format_unix_time(0), "1970-01-01 00:00:00");
    // Negative seconds floor to the previous day: -1 is the last second of 1969, not a time on
    // 1970-01-01.
    EXPECT_EQ(format_unix_time(-1), "1969-12-31 23:59:59");
    EXPECT_EQ(format_unix_time(-86400), "1969-12-31 00:00:00");
    EXPECT_EQ(format_unix_time(1714521599), "2024-04-30 23:59:59");
    EXPECT_EQ(format_unix_time(951782400), "2000-02-29 00:00:00");
    // -62135596800 is exactly 719162 days of 86400 seconds before the epoch, and the year prints
    // with four digits.
    EXPECT_EQ(format_unix_time(-62135596800), "0001-01-01 00:00:00");
    // The ends of the range format without overflowing.
    EXPECT_FALSE(format_unix_time(std::numeric_limits<int64_t>::min()).empty());
    EXPECT_FALSE(format_unix_time(std::numeric_limits<int64_t>::max()).empty());
}

// day starts at -719468 (0000-03-01) and steps by 997, checking about 1500 days through year 4100
// or so. Adding 3723 seconds gives 01:02:03, so the date part must parse back to that day's
// midnight and the tail must read exactly " 01:02:03".
TEST(CivilTime, FormatInvertsDaysFromCivil) {
    // From 0000-03-01 on: earlier years are negative, which dates cannot spell.
    for (int64_t day = -719468; day < 800000; day += 997) {
        std::string text = format_unix_time(day * 86400 + 3723);
        // The first ten characters are the YYYY-MM-DD part; the rest is the space and the time.
        auto parsed = parse_iso_date(text.substr(0, 10));
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(*parsed, day * 86400) << text;
        EXPECT_EQ(text.substr(10), " 01:02:03");
    }
}

// Parsing trims white space, including Unicode spaces, at both ends. It allows one-digit fields
// and a plus sign before each field. It refuses other separators, missing or extra fields, a
// leading minus, spaces inside a field and digits other than 0 to 9. The day field is taken up to
// 4294967295 and refused one above, matching the uint32_t of days_from_civil.
TEST(CivilTime, ParseIsoDate) {
    const int64_t may_first = days_from_civil(2024, 5, 1) * 86400;
    struct Case {
        const char* text;
        std::optional<int64_t> seconds;
    };
    const Case cases[] = {
        {"2024-05-01", may_first},
        {"  2024-5-1\t", may_first},
        {"\u30002024-05-01\u00a0", may_first},  // Unicode white space is trimmed
        {"+2024-+05-01", may_first},
        {"2024-02-30", days_from_civil(2024, 3, 1) * 86400},
        {"05/01/2024", std::nullopt},
        {"2024-05", std::nullopt},
        {"2024-05-01-", std::nullopt},
        {"", std::nullopt},
        {"2024--01", std::nullopt},
        {"2024-0 5-01", std::nullopt},
        {"-2024-05-01", std::nullopt},
        {"2024-05-+", std::nullopt},
        {"2024-05-4294967296", std::nullopt},
        {"2024-05-4294967295", days_from_civil(2024, 5, 4294967295u) * 86400},
        {"٢٠٢٤-05-01", std::nullopt},  // only the digits 0 to 9
    };
    for (const Case& c : cases) EXPECT_EQ(parse_iso_date(c.text), c.seconds) << '"' << c.text << '"';
}

// day_start_since gives the latest moment at or before now at which the clock read hour:00.
// Example: at 05:59 with hour 6, today's 06:00 is still ahead, so the answer is yesterday's 06:00.
TEST(CivilTime, DayStartFollowsTheHour) {
    const int64_t day = days_from_civil(2024, 5, 1) * 86400;
    struct Case {
        uint32_t hour;
        int64_t now;
        int64_t since;
    };
    const Case cases[] = {
        {6, day + 5 * 3600 + 59 * 60, day - 86400 + 6 * 3600},  // 05:59: the day began yesterday at 06:00
        {6, day + 6 * 3600, day + 6 * 3600},                    // 06:00 exactly: it begins now
        {0, day, day},
        {30, day + 22 * 3600, day - 86400 + 23 * 3600},  // the hour is capped at 23
        {30, day + 23 * 3600, day + 23 * 3600},
        {6, -1, -86400 + 6 * 3600},  // 1969-12-31 23:59:59 -> 1969-12-31 06:00
        {6, -86400 + 3600, -2 * 86400 + 6 * 3600},  // 1969-12-31 01:00 -> 1969-12-30 06:00
    };
    for (const Case& c : cases) EXPECT_EQ(day_start_since(c.hour, c.now), c.since) << c.hour << " " << c.now;
    // At the smallest int64_t, now is returned unchanged instead of wrapping below the range.
    EXPECT_EQ(day_start_since(6, std::numeric_limits<int64_t>::min()), std::numeric_limits<int64_t>::min());
}

TEST(CivilTime, LocalClockSeconds) {
    // The fields are year, month, day, hour, minute and second, read as a clock time; formatting
    // the result must print them back unchanged.
    LocalDateTime moment{2024, 5, 1, 13, 14, 15};
    EXPECT_EQ(format_unix_time(local_clock_seconds(moment)), "2024-05-01 13:14:15");
}

}  // namespace
}  // namespace tarvo
