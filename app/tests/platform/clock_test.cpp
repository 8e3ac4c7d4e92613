/*
 * Checks that local_date_time_at turns one Unix instant into the calendar time of the zone set in
 * TZ, across the epoch and across an hour boundary.
 */
#include <ctime>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "support/scoped_env.h"

namespace tarvo {
namespace {

bool same(const LocalDateTime& a, const LocalDateTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second;
}

TEST(Clock, LocalDateTimeOfOneInstantFollowsTheTimeZone) {
    // XST-02 is a POSIX zone two hours ahead of UTC, so instant 0 reads 02:00 and instant -1 reads
    // 01:59:59 on the same day.
    test::ScopedEnv zone("TZ", "XST-02");
    struct Case {
        int64_t unix_seconds;
        LocalDateTime local;
    } cases[] = {
        {0, {1970, 1, 1, 2, 0, 0}},
        {-1, {1970, 1, 1, 1, 59, 59}},
        {1714564799, {2024, 5, 1, 13, 59, 59}},  // 11:59:59 UTC
        {1714564800, {2024, 5, 1, 14, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_TRUE(same(local_date_time_at(c.unix_seconds), c.local)) << c.unix_seconds;
}

}  // namespace
}  // namespace tarvo
