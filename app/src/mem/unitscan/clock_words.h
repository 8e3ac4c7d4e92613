// Words of game memory that may hold a match time, in one of five encodings,
// and how the clock finders scan, re-read and track them.
//
// The scan reads all private memory (1 to 3 GiB in a match) on the parallel
// region scan and keeps each word it finds in 8 bytes, up to a cap: a window
// that reaches 0 s takes in every zero word of every kind. Re-reads group
// neighbouring words into reads of at most 64 KiB; tracking holds 20 bytes per
// word, times each word by its own two reads and waits 5 s twice on the
// caller's clock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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

// A word the scan found, in 8 bytes: the address shifted up by 3 bits and the
// kind number below it (the value is read again before it counts). User-space
// addresses lie below 2^57, so every one fits; keys order as address, then kind.
using WordKey = std::uint64_t;
constexpr WordKey word_key(std::uint64_t address, WordKind kind) {
    return address << 3 | static_cast<std::uint64_t>(kind);
}
constexpr std::uint64_t key_address(WordKey key) { return key >> 3; }
constexpr WordKind key_kind(WordKey key) { return static_cast<WordKind>(key & 7); }

// The words a scan keeps at most: far above what a useful search leaves (64
// MiB of one small number gives 17 M), and 160 MB of keys.
inline constexpr std::size_t kClockWordCap = 20'000'000;

struct ClockWordScan {
    std::vector<WordKey> words;   // ascending, each once
    bool stopped_at_cap = false;  // more words were found than the cap let in
};

// Every word of the client's private memory whose reading, as one of the
// kinds, lies in lo .. hi seconds, until `cap` words are kept.
ClockWordScan scan_clock_words(const GameClient& client, double lo, double hi, const std::vector<WordKind>& kinds,
                               std::size_t cap = kClockWordCap);

// The report line of a scan that stopped at its cap, else nothing.
std::string stopped_at_cap_line(const ClockWordScan& scan, std::size_t cap);

// A word read again: present when the read went through and the value is finite.
struct ClockWordSample {
    bool present = false;
    double value = 0;

    bool operator==(const ClockWordSample&) const = default;
};

// One sample per word, in the words' order, whatever that order is: the reads
// go in ascending address order, at most 64 KiB each (a word's last address
// + 8 within 64 KiB of its read's first word).
std::vector<ClockWordSample> sample_clock_words(const ProcessMemory& memory, const std::vector<ClockWord>& words);

// The words that tracking watches, as three lists of one entry per word, in
// ascending order of key.
struct WatchedWords {
    std::vector<WordKey> keys;
    std::vector<double> values;  // the last reading, in seconds
    // When its span was read: seconds after the watch began (a float holds
    // them to about a microsecond over the passes' ten seconds).
    std::vector<float> read_at;
};

// The first reading of every word, `epoch` being the start of the watch; the
// words that do not read are left out.
WatchedWords start_watching(const ProcessMemory& memory, WaitClock& clock, MonotonicTime epoch,
                            std::vector<WordKey> keys);

// One tracking pass: every word is read again, and stays (with the new
// reading) when it advanced by the time between its own two reads, within
// 10 %. Returns the mean of those times in seconds (5, the wait, for no word).
double keep_advanced_words(const ProcessMemory& memory, WaitClock& clock, MonotonicTime epoch, WatchedWords& words);

// Passes 2 and 3: the words are read once at the start, then twice more, 5 s
// apart, each time keeping those that advanced as keep_advanced_words says.
// Appends "pass N: ... kept time over ... ms" per pass (and the line that
// nothing advanced) and returns the survivors with their newest readings.
std::vector<ClockWord> track_clock_words(WaitClock& clock, const GameClient& client, std::vector<WordKey> words,
                                         std::string& report);

// The seconds of a steady-clock duration, with the fraction.
double seconds_between(MonotonicTime from, MonotonicTime to);

}  // namespace tarvo
