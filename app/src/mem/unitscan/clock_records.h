// The timer records that --clockshape looks for (ticks completed, the length
// of one tick and the part of the current tick already elapsed), their
// re-reader and the candidates file that its two modes share.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mem/mod/process_memory.h"

namespace tarvo {

inline constexpr const char* kClockCandidatesFile = "clock-candidates.txt";

// 12 bytes, little-endian: f32 partial, i32 ticks, f32 rate.
struct ClockRecord {
    float partial = 0;
    std::int32_t ticks = 0;
    float rate = 0;

    // partial + rate x ticks in double precision.
    double reading() const { return double{partial} + double{rate} * static_cast<double>(ticks); }
    bool operator==(const ClockRecord&) const = default;
};

inline constexpr std::size_t kClockRecordBytes = 12;

// The record in the 12 bytes when they have its shape (is_clock_record).
std::optional<ClockRecord> clock_record_in(std::span<const std::uint8_t> bytes);

// One entry per address, in order: the record there now, none when its span
// did not read whole or the bytes lost the shape. Spans of at most 64 KiB.
std::vector<std::optional<ClockRecord>> read_clock_records(const ProcessMemory& memory,
                                                           const std::vector<std::uint64_t>& addresses);

// A row of the search: "0x88", "tick" or "-", and the growth per second.
struct ClockRow {
    std::string label;
    std::uint64_t address = 0;
    ClockRecord record;
    double per_sec = 0;

    bool operator==(const ClockRow&) const = default;
};

// 1000 x min(|per_sec - 1|, |per_sec - 1000| / 1000), truncated, saturating,
// NaN 0 (one NaN distance: the other one).
std::int64_t closeness_key(double per_sec);

// "{:x} {}\n" per row: the address and per_sec in its shortest plain form.
std::vector<std::string> format_candidate_lines(const std::vector<ClockRow>& rows);
// The addresses of the first n rows, in lower-case hexadecimal.
std::vector<std::string> candidate_address_texts(const std::vector<ClockRow>& rows, std::size_t n);

}  // namespace tarvo
