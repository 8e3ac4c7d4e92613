/*
 * Reads 32-bit words at the given offsets into each game client's image, waits about 3 s and reads
 * them again. It then reports each word's rise next to the milliseconds that actually passed, with
 * a verdict from watch_state.
 */
#include "mem/unitscan/clock_watch.h"

#include <chrono>
#include <iterator>
#include <optional>

#include <fmt/format.h>

#include "common/text.h"
#include "mem/units/research_pieces.h"

namespace tarvo {

namespace {

constexpr std::chrono::milliseconds kWatch{3000};

// Signed 64-bit difference, so a word that fell shows a negative rise instead of wrapping: 5000
// then 4000 gives −1000.
std::int64_t rise_of(std::uint32_t before, std::uint32_t now) {
    return static_cast<std::int64_t>(now) - static_cast<std::int64_t>(before);
}

}  // namespace

std::string_view watch_state(std::uint32_t before, std::uint32_t now, std::uint64_t ms) {
    if (now == before) return "STOPPED";
    const std::int64_t off = rise_of(before, now) - static_cast<std::int64_t>(ms);
    const std::uint64_t distance = off < 0 ? static_cast<std::uint64_t>(-off) : static_cast<std::uint64_t>(off);
    // With ms 3000: a rise of 3100 is off by 100, which is under 1500, so real time; a rise of
    // 6000 is off by 3000, so another rate.
    return distance < ms / 2 ? "running at real time" : "running at another rate";
}

std::string cli_clockwatch(const ProbeContext& context, const std::vector<std::uint64_t>& offsets) {
    Result<std::vector<GameClient>> clients = every_game_client(context);
    if (!clients) return clients.error() + "\n";
    WaitClock& clock = *context.clock;
    std::string report;
    auto out = std::back_inserter(report);
    for (const GameClient& client : *clients) {
        report += client_header_line(client);
        const std::vector<std::optional<std::uint32_t>> before = read_image_words(client, offsets);
        const MonotonicTime start = clock.now();
        clock.sleep_for(kWatch);
        // Elapsed time is measured around the sleep rather than taken as kWatch, so a longer sleep
        // shows in the verdict.
        const auto ms = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start).count());
        fmt::format_to(out, "watched {} ms\n", ms);
        const std::vector<std::optional<std::uint32_t>> now = read_image_words(client, offsets);
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            if (!before[i] || !now[i]) {
                fmt::format_to(out, "  rva 0x{:08x}  unreadable\n", offsets[i]);
                continue;
            }
            const std::uint32_t value = *now[i];
            // Each value is shown as minutes and seconds: 754000 gives 12:34, and minutes do not
            // wrap at 60.
            fmt::format_to(out, "  rva 0x{:08x}  {:>10} ms ({:02}:{:02})  {:+} ms  {}\n", offsets[i], value,
                           value / 60000, value / 1000 % 60, rise_of(*before[i], value),
                           watch_state(*before[i], value, ms));
        }
    }
    return report;
}

}  // namespace tarvo
