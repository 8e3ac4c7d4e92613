/*
 * Formats bytes as two-digit hexadecimal texts and second counts as h:mm:ss for probe reports.
 */
#include "mem/unitscan/probe_texts.h"

#include <cmath>

#include <fmt/format.h>

#include "common/arithmetic.h"

namespace tarvo {

std::vector<std::string> hex_byte_texts(std::span<const std::uint8_t> bytes) {
    std::vector<std::string> texts;
    texts.reserve(bytes.size());
    for (std::uint8_t byte : bytes) texts.push_back(fmt::format("{:02x}", byte));
    return texts;
}

std::string hms_text(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return "-";
    // Truncates toward zero: 3725.9 becomes 3725, printed as 1:02:05.
    auto n = saturating_cast<std::uint64_t>(seconds);
    return fmt::format("{}:{:02}:{:02}", n / 3600, n / 60 % 60, n % 60);
}

}  // namespace tarvo
