// What every memory research probe is given, and how it attaches to the game
// clients. A probe reads the game only; it prints nothing while it runs and
// returns its whole report, which the dispatcher writes to standard output.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "mem/mod/game_client.h"
#include "mem/mod/game_reader.h"
#include "mem/mod/mem_player.h"
#include "mem/unitscan/clock_words.h"
#include "mem/units/monotonic_clock.h"
#include "mem/units/unit_reader_state.h"
#include "platform/wait_clock.h"

namespace tarvo {

struct ProbeContext {
    GameClientFinder find_clients;  // lists the clients to probe
    WaitClock* clock = nullptr;     // every sleep and stopwatch of a probe
    // Where the probes' fixed-name files ("clock-candidates.txt", ...) go.
    std::filesystem::path folder;
    // The "mem: " lines of the readers a probe runs.
    LogSink log;
    // The words pass 1 of the clock finders keeps at most (tests lower it).
    std::size_t clock_word_cap = kClockWordCap;
};

// The context of a probe run from the command line: every running client, the
// steady clock and real sleeps, the current directory, "mem: " lines on
// standard error (standard output holds the report alone).
ProbeContext program_probe_context();

// The text of a probe that found no client.
inline constexpr const char* kNoClientRunning = "no Warcraft III client running";

// Every client, for the probes that work on each in turn. The error is the
// whole report line: the finder's failure text, or kNoClientRunning.
Result<std::vector<GameClient>> every_game_client(const ProbeContext& context);

// The first client; the others are closed before it returns, so before the
// probe reads anything. None when the finder fails or finds none.
std::optional<GameClient> first_game_client(const ProbeContext& context);

// "pid {} base 0x{:x} version {}" with "?" for a client without a version, and "\n".
std::string client_header_line(const GameClient& client);

// The probe's clock as the readers' monotonic clock.
class ProbeMonotonicClock final : public MonotonicClock {
public:
    explicit ProbeMonotonicClock(WaitClock& clock) : clock_(clock) {}
    TimePoint now() const override { return clock_.now(); }

private:
    WaitClock& clock_;
};

// The lineup of the match in progress, from one poll of a reader of the
// probe's own (on the context's finder, clock and sink), dropped at once.
std::vector<MemPlayer> probe_lineup(const ProbeContext& context);

// The stopwatch of a probe, on the context's clock: the elapsed time as a
// duration text ("2.0135s", "512.25ms", "0ns").
class ProbeStopwatch {
public:
    explicit ProbeStopwatch(WaitClock& clock) : clock_(clock), start_(clock.now()) {}
    std::string elapsed_text() const;

private:
    WaitClock& clock_;
    MonotonicTime start_;
};

}  // namespace tarvo
