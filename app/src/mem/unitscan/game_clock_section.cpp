// Section 6 of --unitscan: a u32 of the game image that rises by about the
// elapsed milliseconds between two samples 2 s apart, and again over 1.5 s.
#include <algorithm>
#include <chrono>
#include <iterator>

#include <fmt/format.h>

#include "common/little_endian.h"
#include "mem/unitscan/image_walk.h"
#include "mem/unitscan/probe_reads.h"
#include "mem/unitscan/unit_walk.h"

namespace tarvo {

namespace {

// The first gap is only the sleep; the accepted rise window comes from the measured elapsed time
// in ms, which also includes the time to copy the image.
constexpr std::chrono::milliseconds kFirstGap{2000};
constexpr std::chrono::milliseconds kConfirmGap{1500};
// A candidate's new value must stay under three hours of milliseconds (10,800,000), which drops
// counters and addresses far larger than any plausible match time.
constexpr std::uint32_t kThreeHoursMs = 10'800'000;
constexpr std::size_t kConfirmedLines = 12;

// A copy of one chunk from the first pass, kept in walk order so the second pass can find its
// partner by offset.
struct ChunkCopy {
    std::uint32_t offset = 0;
    std::vector<std::uint8_t> bytes;
};

// duration_cast truncates, so 2040.9 ms counts as 2040.
std::uint64_t whole_ms_since(WaitClock& clock, MonotonicTime start) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start).count());
}

// The absolute gap between a word's rise and the expected milliseconds; a rise of 1480 against
// 1500 gives 20, as does 1520.
std::uint64_t distance(std::uint32_t rise, std::uint64_t expected) {
    return rise > expected ? rise - expected : expected - rise;
}

}  // namespace

void find_game_clock_word(std::string& report, const UnitWalk& walk) {
    auto out = std::back_inserter(report);
    const GameClient& client = walk.client;
    WaitClock& clock = *walk.context.clock;
    const std::uint64_t size = client.module_size;
    // Rounded up, so an image one byte past a whole number of chunks counts one extra chunk.
    const std::uint64_t chunks = (size + kImageChunkBytes - 1) / kImageChunkBytes;
    fmt::format_to(out, "\n6. game clock\nimage   : 0x{:x}..0x{:x}, {} MB in {} chunk(s)\n", client.module_base,
                   client.module_base + size, size >> 20, chunks);

    // t0 is taken before the first copy, so ms covers the copy as well as the sleep.
    const MonotonicTime t0 = clock.now();
    std::vector<ChunkCopy> copies;
    std::uint64_t readable = 0;
    walk_image_chunks(client, [&](std::uint32_t offset, std::span<const std::uint8_t> bytes) {
        copies.push_back({offset, {bytes.begin(), bytes.end()}});
        readable += bytes.size();
    });
    clock.sleep_for(kFirstGap);
    // The accepted rise is half to double the measured time; for ms = 2040 that is 1020..4080.
    const std::uint64_t ms = whole_ms_since(clock, t0);
    const std::uint64_t half = ms / 2, twice = ms * 2;

    std::vector<WordSample> candidates;
    std::size_t cursor = 0;
    walk_image_chunks(client, [&](std::uint32_t offset, std::span<const std::uint8_t> bytes) {
        while (cursor < copies.size() && copies[cursor].offset < offset) ++cursor;
        if (cursor == copies.size() || copies[cursor].offset != offset) return;
        // Both walks deliver chunks by ascending offset, so the cursor only moves forward; a chunk
        // the first pass did not copy has no partner and is skipped.
        const std::vector<std::uint8_t>& before = copies[cursor].bytes;
        // Only aligned words present in both copies are compared, so a chunk that shrank between
        // passes is compared up to its shorter length.
        for (std::size_t p = 0; p + 4 <= std::min(before.size(), bytes.size()); p += 4) {
            std::uint32_t old_value = load_le_u32(before.data() + p), new_value = load_le_u32(bytes.data() + p);
            std::uint64_t rise = new_value - std::uint64_t{old_value};
            // old < new excludes wraparound, so rise is never a huge unsigned difference; for
            // example old 60000 and new 62050 with ms 2040 give a rise of 2050, inside 1020..4080,
            // so the word is a candidate.
            if (old_value < new_value && new_value < kThreeHoursMs && rise >= half && rise <= twice) {
                candidates.push_back({client.module_base + offset + p, new_value});
            }
        }
    });
    fmt::format_to(out, "sample  : {} MB readable, {} ms apart, {} word(s) advanced by {}..{}\n", readable >> 20, ms,
                   candidates.size(), half, twice);

    const MonotonicTime t1 = clock.now();
    clock.sleep_for(kConfirmGap);
    const std::uint64_t ms2 = whole_ms_since(clock, t1);
    std::vector<AdvancedWord> confirmed;
    for (const WordSample& candidate : candidates) {
        // Each candidate is read again through keep_if_advanced with the second gap, clamped to
        // the u32 range, and only the words it returns are kept.
        if (auto word = keep_if_advanced(client, static_cast<std::uint32_t>(std::min<std::uint64_t>(ms2, UINT32_MAX)),
                                         candidate)) {
            confirmed.push_back(*word);
        }
    }
    // Words whose second rise is closest to the real elapsed time come first; stable_sort keeps
    // image order among equal distances.
    std::stable_sort(confirmed.begin(), confirmed.end(), [&](const AdvancedWord& a, const AdvancedWord& b) {
        return distance(a.rise, ms2) < distance(b.rise, ms2);
    });
    fmt::format_to(out, "confirm : {} of them advanced again over {} ms\n", confirmed.size(), ms2);
    for (std::size_t i = 0; i < confirmed.size() && i < kConfirmedLines; ++i) {
        const AdvancedWord& word = confirmed[i];
        // The value is shown as minutes and seconds; 125000 ms prints as 02:05.
        fmt::format_to(out, "          rva 0x{:08x}  {} ms ({:02}:{:02})  +{} ms\n", word.address - client.module_base,
                       word.now, word.now / 60000, word.now / 1000 % 60, word.rise);
    }
    if (confirmed.empty()) report += "          none \u2014 no word in the image keeps match time this way\n";
    // The pause notes are appended whether or not any word was confirmed.
    report += "note    : whether it stops on pause is not tested here; pause the game and\n";
    report += "note    : run again \u2014 the clock must hold still, a frame counter will not\n";
}

}  // namespace tarvo
