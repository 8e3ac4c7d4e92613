// Words of game memory that may hold a match time, in one of five encodings,
// and how the clock finders scan, re-read and track them.
//
// The scan reads all private memory (1 to 3 GiB in a match) on the parallel
// region scan; re-reads group neighbouring words into reads of at most
// 64 KiB; tracking waits 5 s twice on the caller's clock.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "mem/mod/game_client.h"
#include "mem/mod/research_scans.h"
#include "platform/wait_clock.h"

namespace tarvo {

// How a word encodes a duration. The numbers are stored in "clock-near.txt":
// 0 "u32 ms", 1 "u32 s", 2 "f32 s", 3 "f32 ms", 4 "f64 s".
using WordKind = ValueKind;
inline constexpr std::array<WordKind, 5> kEveryWordKind = {ValueKind::u32_thousandths, ValueKind::u32, ValueKind::f32,
                                                           ValueKind::f32_thousandths, ValueKind::f64};
std::string_view word_kind_name(WordKind kind);

// A word of interest: its address, kind and latest reading in seconds.
using ClockWord = TypedValueHit;

// A word read again: present when the read went through and the value is finite.
struct ClockWordSample {
    bool present = false;
    double value = 0;

    bool operator==(const ClockWordSample&) const = default;
};

// Every word of the client's private memory whose reading, as one of the
// kinds, lies in lo .. hi seconds: ascending by address, then kind number,
// each (address, kind) once.
std::vector<ClockWord> scan_clock_words(const GameClient& client, double lo, double hi,
                                        const std::vector<WordKind>& kinds);

// One sample per word, in the words' order, whatever that order is: the reads
// go in ascending address order, at most 64 KiB each (a word's last address
// + 8 within 64 KiB of its read's first word).
std::vector<ClockWordSample> sample_clock_words(const ProcessMemory& memory, const std::vector<ClockWord>& words);

// Passes 2 and 3: the words are sampled once at the start, then twice more,
// 5 s apart; a word stays while it advanced by the time between the middles
// of two sampling sweeps, within 10 %. Appends "pass N: ... kept time over
// ... ms" per pass (and the line that nothing advanced) and returns the
// survivors with their newest readings.
std::vector<ClockWord> track_clock_words(WaitClock& clock, const GameClient& client, const std::vector<ClockWord>& words,
                                         std::string& report);

// The seconds of a steady-clock duration, with the fraction.
double seconds_between(MonotonicTime from, MonotonicTime to);

}  // namespace tarvo
