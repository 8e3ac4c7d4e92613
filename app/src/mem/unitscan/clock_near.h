// --clocknear <mm:ss>: the words of the heap that hold the match time shown
// on screen, in any of the five encodings, kept when they advance one second
// per second; --clocknear read: what the words found read now.
//
// Memory read: all private memory for readings from 30 s before the given
// time to 15 min after it, keeping at most 20 M words (a time below 0:30
// takes in every zero word), then the survivors twice (search); the stored
// words once (read). Waits: 5 s and 5 s per client in a search. Files:
// "clock-near.txt" ("<hex address> <kind number>" lines), written by a
// search, read by read mode. Sample section:
//   pid 4242 base 0x140000000 version 1.36.2.21179  looking for 0:12:34
//   pass 1: 5120 positions read between 0:12:04 and 0:27:34 (2.3s)
//   ...
//   0x00002f3c0040     f32 s     0:12:44
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mem/unitscan/clock_words.h"
#include "mem/unitscan/probe_context.h"

namespace tarvo {

inline constexpr const char* kClockNearFile = "clock-near.txt";

// The clock on screen in seconds: ":"-separated decimal pieces, each trimmed,
// T = T x 60 + piece; none unless every piece reads and T is finite and above 0.
std::optional<double> parse_clock_target(std::string_view text);

// "{:x} {}\n" per word: the address and the kind number.
std::vector<std::string> format_hex_lines(const std::vector<ClockWord>& words);
// The words of the lines that read, in file order, each with the value 0.
std::vector<ClockWord> parse_hex_lines(std::string_view text);

std::string cli_clocknear(const ProbeContext& context, const std::vector<std::string>& args);

}  // namespace tarvo
