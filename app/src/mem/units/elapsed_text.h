// Short texts of measured durations for log lines.
#pragma once

#include <chrono>
#include <string>

namespace tarvo {

// The duration in the largest unit that gives at least 1: seconds with up to
// nine decimals ("1.5s"), milliseconds with up to six ("12.25ms"),
// microseconds with up to three ("3.001µs"), else whole nanoseconds ("0ns").
// Trailing zero decimals and a bare decimal point are left out.
std::string elapsed_text(std::chrono::nanoseconds duration);

}  // namespace tarvo
