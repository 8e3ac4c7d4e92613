// Readers of the addresses and lines that users type and probes store.
//
// parse_hex_arg, a hexadecimal u64:
//   - every leading "0x" is removed ("0x0x1f" is 1f); "0X" is not a prefix;
//   - then one optional "+" ("-" is refused), then at least one digit 0-9,
//     a-f, A-F and nothing else (no white space);
//   - leading zeros are free; a value above 0xFFFFFFFFFFFFFFFF is refused.
// parse_near_line, "<hex address> <kind 0..4> ...": tokens split at white
//   space; the kind is decimal with an optional "+"; later tokens are ignored.
// parse_candidate_line, "<hex address> [<value>] ...": the value is a decimal
//   float (sign, digits, ".", fraction, exponent; "inf", "infinity", "nan" in
//   any case); a missing or unreadable value leaves the address alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvo {

std::optional<std::uint64_t> parse_hex_arg(std::string_view text);

// A decimal float as parse_candidate_line reads its value, the whole text.
std::optional<double> parse_float(std::string_view text);

struct NearLine {
    std::uint64_t address = 0;
    std::uint8_t kind = 0;     // 0 to 4
    std::uint64_t extra = 0;   // always 0 when read back

    bool operator==(const NearLine&) const = default;
};

std::optional<NearLine> parse_near_line(std::string_view line);

struct CandidateLine {
    std::uint64_t address = 0;
    std::optional<double> value;

    bool operator==(const CandidateLine&) const = default;
};

std::optional<CandidateLine> parse_candidate_line(std::string_view line);

}  // namespace tarvo
