// --clockfind: single-precision floats of the heap that count match seconds,
// grouped by what they read; the reading held by most copies at once is the
// match clock.
//
// Memory read: all private memory, for f32 values of 5 s to 10 h (the clock
// word scan, at most 20 M words), then the survivors twice. Waits: 5 s and 5 s per client. No
// files. Sample section:
//   pid 4242 base 0x140000000 version 1.36.2.21179
//   pass 1: 18211 f32 seconds in 0:00:05..10:00:00 (1.9s)
//   pass 2: 9 kept time over 5000 ms
//   pass 3: 7 kept time over 5000 ms
//
//   2 group(s) of agreeing timekeepers:
//       4 copies reading 0:12:44   first at 0x00002f3c0040
//   ...
//   match clock: 0:12:44 on 4 agreeing copies, first at 0x00002f3c0040
#pragma once

#include <string>
#include <vector>

#include "mem/unitscan/clock_words.h"
#include "mem/unitscan/probe_context.h"

namespace tarvo {

// The survivors ordered by reading (IEEE total order, equal readings in their
// order), grouped so that a group spans at most 3 s above its first word,
// then the groups by their first reading, highest first.
std::vector<std::vector<ClockWord>> group_timekeepers(std::vector<ClockWord> survivors);

// The group lines, the match clock (the first group of 2 or more) and the
// warning about an agreeing group up to 60 s behind it.
std::string timekeeper_groups_text(const std::vector<std::vector<ClockWord>>& groups);

std::string cli_clockfind(const ProbeContext& context);

}  // namespace tarvo
