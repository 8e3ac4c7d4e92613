/*
 * Decodes the 12-byte timer records from process memory and re-reads them at given addresses,
 * ranks growth rates for the search's sort, and formats the candidates file and the hand-entry
 * addresses. read_clock_records hands each address's bytes to clock_record_in, which rejects
 * anything that is_clock_record does not accept.
 */
#include "mem/unitscan/clock_records.h"

#include <bit>
#include <cmath>

#include <fmt/format.h>

#include "common/arithmetic.h"
#include "common/little_endian.h"
#include "common/number_text.h"
#include "mem/mod/research_scans.h"
#include "mem/unitscan/span_reads.h"

namespace tarvo {

std::optional<ClockRecord> clock_record_in(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kClockRecordBytes) return std::nullopt;
    const float partial = std::bit_cast<float>(load_le_u32(bytes.data()));
    const std::uint32_t ticks = load_le_u32(bytes.data() + 4);
    const float rate = std::bit_cast<float>(load_le_u32(bytes.data() + 8));
    if (!is_clock_record(partial, ticks, rate)) return std::nullopt;
    return ClockRecord{partial, static_cast<std::int32_t>(ticks), rate};
}

std::vector<std::optional<ClockRecord>> read_clock_records(const ProcessMemory& memory,
                                                           const std::vector<std::uint64_t>& addresses) {
    // Every entry starts as none; only addresses that read_in_spans reports, and whose bytes pass
    // clock_record_in, get a record.
    std::vector<std::optional<ClockRecord>> records(addresses.size());
    read_in_spans(memory, addresses, kClockRecordBytes,
                  [&](std::size_t i, std::span<const std::uint8_t> bytes) { records[i] = clock_record_in(bytes); });
    return records;
}

// Distance from either 1 per second or 1000 per second, so clocks counting seconds and clocks
// counting milliseconds rank together: 1.02 gives 20, and 998 gives 2.
std::int64_t closeness_key(double per_sec) {
    const double seconds = std::abs(per_sec - 1);
    const double milliseconds = std::abs(per_sec - 1000) / 1000;
    double closest = std::fmin(seconds, milliseconds);  // fmin takes the other one of a NaN
    return saturating_cast<std::int64_t>(1000 * closest);
}

std::vector<std::string> format_candidate_lines(const std::vector<ClockRow>& rows) {
    std::vector<std::string> lines;
    lines.reserve(rows.size());
    for (const ClockRow& row : rows) lines.push_back(fmt::format("{:x} {}\n", row.address, plain_number_text(row.per_sec)));
    return lines;
}

std::vector<std::string> candidate_address_texts(const std::vector<ClockRow>& rows, std::size_t n) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < rows.size() && i < n; ++i) texts.push_back(fmt::format("{:x}", rows[i].address));
    return texts;
}

}  // namespace tarvo
