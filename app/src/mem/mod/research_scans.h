// The two region scans of the memory research commands, on the parallel
// region scan: candidate clock records (fraction f32, ticks u32, period f32)
// and plain values of chosen kinds within a range. Both test every 4-aligned
// position of 1 MiB windows; the caller sorts the hits and removes the
// duplicates that a window seam can give.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "mem/mod/game_client.h"
#include "mem/mod/memory_region.h"
#include "mem/mod/region_scan.h"

namespace tarvo {

inline constexpr ScanWindows kClockRecordScanWindows{std::size_t{1} << 20, 12};
inline constexpr ScanWindows kTypedValueScanWindows{std::size_t{1} << 20, 8};

struct ClockRecordHit {
    std::uint64_t address = 0;  // of the fraction word
    float fraction = 0;
    std::uint32_t ticks = 0;
    float period = 0;

    bool operator==(const ClockRecordHit&) const = default;
};

// How the bytes at an address are read as a number.
enum class ValueKind : std::uint8_t {
    u32_thousandths = 0,  // u32 / 1000
    u32 = 1,
    f32 = 2,
    f32_thousandths = 3,  // f32 / 1000
    f64 = 4,
};

struct TypedValueHit {
    std::uint64_t address = 0;
    ValueKind kind = ValueKind::u32;
    double value = 0;

    bool operator==(const TypedValueHit&) const = default;
};

// The kinds to try at every position, in this order, and the inclusive range.
struct TypedValueRange {
    std::vector<ValueKind> kinds;
    double lo = 0;
    double hi = 0;
};

// The shape of a clock record, tested in this order: fraction and period
// finite, 0.0001 <= period <= 1000 (as f32), 1 <= ticks <= 100000000,
// 0 <= fraction <= period, 0.5 <= fraction + period x ticks <= 36000000.
bool is_clock_record(float fraction, std::uint32_t ticks, float period);

// The value of the kind at `at` (8 bytes readable for f64, else 4), NaN for a
// kind without a number.
double value_of_kind(ValueKind kind, const std::uint8_t* at);

// The test of one window: appends the clock records at 4-aligned positions
// whose reading fraction + period x ticks lies in 0.5 .. 36000000, with a
// finite period of 0.0001 .. 1000, ticks 1 .. 100000000 and 0 <= fraction <= period.
void clock_records_in_window(std::uint64_t window_address, std::span<const std::uint8_t> bytes,
                             std::vector<ClockRecordHit>& hits);

// The test of one window: at 4-aligned positions with 8 bytes left, one hit
// per kind whose finite value lies in lo .. hi.
void typed_values_in_window(const TypedValueRange& range, std::uint64_t window_address,
                            std::span<const std::uint8_t> bytes, std::vector<TypedValueHit>& hits);
// The same test handing each hit to `take`, in the same order; the test of
// the window ends at the first hit that `take` refuses (returns false).
using TypedValueTake = std::function<bool(const TypedValueHit& hit)>;
void typed_values_in_window(const TypedValueRange& range, std::uint64_t window_address,
                            std::span<const std::uint8_t> bytes, const TypedValueTake& take);

// The scan workers over the regions (windows overlapping by 12 and 8 bytes):
// every hit of every worker, in no fixed order.
std::vector<ClockRecordHit> clock_record_scan_worker(const GameClient& client, const std::vector<MemoryRegion>& regions);
std::vector<TypedValueHit> typed_value_scan_worker(const GameClient& client, const std::vector<MemoryRegion>& regions,
                                                   const TypedValueRange& range);

// A clock record with the rise rate the command measured for it.
struct ClockCandidate {
    ClockRecordHit record;
    double rate = 0;

    bool operator==(const ClockCandidate&) const = default;
};

// Per candidate, in order, its label: "0x88" when another candidate lies 0x88
// bytes before or after it, else "tick" when another one holds the same tick
// value, else "-". `tick_counts` counts the candidates per tick value.
std::vector<std::pair<std::string, ClockCandidate>> classify_clock_records(
    const std::vector<ClockCandidate>& candidates, const std::set<std::uint64_t>& addresses,
    const std::map<std::uint32_t, std::size_t>& tick_counts);

}  // namespace tarvo
