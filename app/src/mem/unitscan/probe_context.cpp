/*
 * Builds the probe context for command-line runs and gives probes their shared ways of attaching
 * to clients: every client, only the first, a header line, one lineup poll and a stopwatch. Each
 * helper calls the context's finder afresh, so two helper calls list the clients twice. The clock
 * pointer must be set before probe_lineup runs.
 */
#include "mem/unitscan/probe_context.h"

#include <fmt/format.h>

#include "common/standard_streams.h"
#include "mem/units/elapsed_text.h"

namespace tarvo {

ProbeContext program_probe_context() {
    ProbeContext context;
    context.find_clients = [] { return find_game_clients(); };
    // Points at the clock system_wait_clock returns. folder stays empty and clock_word_cap keeps
    // kClockWordCap.
    context.clock = &system_wait_clock();
    context.log = [](std::string_view line) { write_stderr(line); };
    return context;
}

Result<std::vector<GameClient>> every_game_client(const ProbeContext& context) {
    Result<std::vector<GameClient>> clients = context.find_clients();
    // A finder failure passes on its own text. An empty list becomes kNoClientRunning, so success
    // never carries an empty vector.
    if (!clients) return make_error(clients.error());
    if (clients->empty()) return make_error(kNoClientRunning);
    return clients;
}

std::optional<GameClient> first_game_client(const ProbeContext& context) {
    Result<std::vector<GameClient>> clients = context.find_clients();
    // A failure and an empty list both give none, and the finder's error text is dropped.
    if (!clients || clients->empty()) return std::nullopt;
    GameClient first = std::move(clients->front());
    clients->clear();  // closes the other clients' handles
    return first;
}

std::string client_header_line(const GameClient& client) {
    return fmt::format("pid {} base 0x{:x} version {}\n", client.pid, client.module_base, client.version.value_or("?"));
}

std::vector<MemPlayer> probe_lineup(const ProbeContext& context) {
    // Declared before the reader so it outlives it, because the reader is given its address.
    ProbeMonotonicClock time(*context.clock);
    GameReader reader = make_game_reader(context.find_clients, &time, context.log);
    return poll_game(reader).players;
}

std::string ProbeStopwatch::elapsed_text() const {
    // Subtracts the start taken at construction from the clock's current reading, casting to
    // nanoseconds before formatting.
    return tarvo::elapsed_text(std::chrono::duration_cast<std::chrono::nanoseconds>(clock_.now() - start_));
}

}  // namespace tarvo
