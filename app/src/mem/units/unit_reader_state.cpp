/*
 * Routes the reader's log lines and clock reads to the state's hooks, falling back to standard
 * output and the steady clock.
 */
#include "mem/units/unit_reader_state.h"

#include "common/standard_streams.h"

namespace tarvo {

void log_unit_reader(const UnitReaderState& state, std::string_view line) {
    if (state.log) state.log(line);
    else write_stdout(line);
}

MonotonicClock::TimePoint unit_reader_now(const UnitReaderState& state) {
    return (state.clock ? *state.clock : steady_monotonic_clock()).now();
}

}  // namespace tarvo
