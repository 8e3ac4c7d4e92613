/*
 * Tests windows of the game client's memory for two shapes: clock records (a float fraction, a
 * tick count and a float period) and values of chosen numeric kinds inside a range. Each window
 * test steps through 4-aligned positions and first rejects most of them with an unsigned compare
 * on raw bits. Only the survivors are decoded and given the exact test. The two scan workers hand
 * these tests to collect_regions_windowed. classify_clock_records then labels the measured
 * candidates by a neighbour 0x88 bytes away or by a tick value they share.
 */
#include "mem/mod/research_scans.h"

#include <bit>
#include <cmath>

#include "common/little_endian.h"
#include "mem/mod/process_read.h"

namespace tarvo {

namespace {

// Reinterprets the bits of the loaded word; no numeric conversion takes place.
float load_f32(const std::uint8_t* at) { return std::bit_cast<float>(load_le_u32(at)); }
double load_f64(const std::uint8_t* at) { return std::bit_cast<double>(load_le_u64(at)); }

}  // namespace

// The reading is computed in double precision, so period x ticks is not rounded to float. Example:
// fraction 0.25, ticks 1200 and period 0.5 give 600.25, so the record passes.
bool is_clock_record(float fraction, std::uint32_t ticks, float period) {
    if (!std::isfinite(fraction) || !std::isfinite(period)) return false;
    if (period < 0.0001f || period > 1000.0f) return false;
    if (ticks < 1 || ticks > 100000000) return false;
    if (fraction < 0.0f || fraction > period) return false;
    double reading = double{fraction} + double{period} * static_cast<double>(ticks);
    return reading >= 0.5 && reading <= 36000000.0;
}

// The thousandths kinds divide after loading, so u32 1500 becomes 1.5 and f32 2500.0 becomes 2.5.
// The final NaN is reached only for a value outside the listed enumerators.
double value_of_kind(ValueKind kind, const std::uint8_t* at) {
    switch (kind) {
        case ValueKind::u32_thousandths: return load_le_u32(at) / 1000.0;
        case ValueKind::u32: return load_le_u32(at);
        case ValueKind::f32: return load_f32(at);
        case ValueKind::f32_thousandths: return load_f32(at) / 1000.0;
        case ValueKind::f64: return load_f64(at);
    }
    return NAN;
}

void clock_records_in_window(std::uint64_t window_address, std::span<const std::uint8_t> bytes,
                             std::vector<ClockRecordHit>& hits) {
    // Positive finite floats order as their bits: one integer compare rejects
    // most positions before the full test.
    const std::uint32_t lowest_period = std::bit_cast<std::uint32_t>(0.0001f);
    const std::uint32_t highest_period = std::bit_cast<std::uint32_t>(1000.0f);
    // Each position needs 12 bytes: the fraction at +0, the ticks at +4 and the period at +8.
    for (std::size_t p = 0; p + 12 <= bytes.size(); p += 4) {
        const std::uint8_t* at = bytes.data() + p;
        const std::uint32_t period_bits = load_le_u32(at + 8);
        // Unsigned wrap folds both bounds into one compare. Bits below lowest_period wrap to a
        // huge value, and negative floats (sign bit set), infinities and NaNs all lie above
        // highest_period. Positions that pass still go through is_clock_record.
        if (period_bits - lowest_period > highest_period - lowest_period) continue;
        float fraction = load_f32(at);
        std::uint32_t ticks = load_le_u32(at + 4);
        float period = load_f32(at + 8);
        if (is_clock_record(fraction, ticks, period)) hits.push_back({window_address + p, fraction, ticks, period});
    }
}

namespace {

// The words whose kind can give a value in the range, as bits: those outside
// are rejected with integer compares before the exact test in double
// precision. A bound may let in a little more than passes, never less.
struct WordBounds {
    std::uint32_t low = 0;
    std::uint32_t high = UINT32_MAX;
    std::size_t offset = 0;  // of the word tested: the high half of an f64 lies at +4

    // The same wrap trick tests low <= word <= high with one unsigned compare on the word at
    // offset.
    bool may_pass(const std::uint8_t* at) const { return load_le_u32(at + offset) - low <= high - low; }
};

constexpr WordBounds kNothingPasses{1, 0};

// Scales the range into the stored integer, widens it by one on each side and clamps it to the u32
// range. Example: lo 1.5, hi 2.0 and scale 1000 give 1499 .. 2001, and lo -5 clamps low to 0.
WordBounds whole_bounds(double lo, double hi, double scale) {
    const double low = std::floor(lo * scale) - 1, high = std::ceil(hi * scale) + 1;
    if (!(high >= 0) || !(low <= UINT32_MAX)) return kNothingPasses;
    WordBounds bounds;
    bounds.low = low <= 0 ? 0 : static_cast<std::uint32_t>(low);
    bounds.high = high >= UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(high);
    return bounds;
}

// Positive finite floats order as their bits. A range that reaches 0 or below
// is not bounded (negative floats order the other way).
WordBounds f32_bounds(double lo, double hi, double scale) {
    // A range with lo at or below 0 (and hi >= lo) gets default bounds that let every word through
    // to the exact test. Example: lo 1 and hi 2 have bits 0x3F800000 and 0x40000000, which become
    // 0x3F7FFFFF .. 0x40000001.
    if (!(lo > 0) || !(hi >= lo)) return hi >= lo ? WordBounds{} : kNothingPasses;
    // One step of margin on each side: the float nearest a bound may lie on
    // either side of it.
    const auto low = std::bit_cast<std::uint32_t>(static_cast<float>(lo * scale));
    const auto high = std::bit_cast<std::uint32_t>(static_cast<float>(hi * scale));
    return {low == 0 ? 0 : low - 1, high + 1};
}

WordBounds f64_bounds(double lo, double hi) {
    // Only the high 32 bits of each double are compared, found at offset 4 of the 8-byte value.
    // Cutting off the low bits cannot exclude a value in range: a value with the same high word as
    // hi passes here and the exact test decides.
    if (!(lo > 0) || !(hi >= lo)) return hi >= lo ? WordBounds{} : kNothingPasses;
    return {static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(lo) >> 32),
            static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(hi) >> 32), 4};
}

WordBounds bounds_of_kind(ValueKind kind, double lo, double hi) {
    switch (kind) {
        case ValueKind::u32_thousandths: return whole_bounds(lo, hi, 1000.0);
        case ValueKind::u32: return whole_bounds(lo, hi, 1.0);
        case ValueKind::f32: return f32_bounds(lo, hi, 1.0);
        case ValueKind::f32_thousandths: return f32_bounds(lo, hi, 1000.0);
        case ValueKind::f64: return f64_bounds(lo, hi);
    }
    return {};
}

}  // namespace

// Bounds are computed once per call, one per kind in range.kinds order. Several kinds can each
// give a hit at the same position.
void typed_values_in_window(const TypedValueRange& range, std::uint64_t window_address,
                            std::span<const std::uint8_t> bytes, const TypedValueTake& take) {
    std::vector<WordBounds> bounds;
    for (ValueKind kind : range.kinds) bounds.push_back(bounds_of_kind(kind, range.lo, range.hi));
    // Every position requires 8 bytes so that an f64 can be read. A 4-byte value in a window's
    // last 4 bytes is therefore not tested here.
    for (std::size_t p = 0; p + 8 <= bytes.size(); p += 4) {
        const std::uint8_t* at = bytes.data() + p;
        for (std::size_t k = 0; k < range.kinds.size(); ++k) {
            if (!bounds[k].may_pass(at)) continue;
            const double value = value_of_kind(range.kinds[k], at);
            // isfinite drops infinite values when lo or hi is itself infinite.
            if (value >= range.lo && value <= range.hi && std::isfinite(value)) {
                if (!take({window_address + p, range.kinds[k], value})) return;
            }
        }
    }
}

// Passes a take that always accepts, so every hit of the window is appended.
void typed_values_in_window(const TypedValueRange& range, std::uint64_t window_address,
                            std::span<const std::uint8_t> bytes, std::vector<TypedValueHit>& hits) {
    typed_values_in_window(range, window_address, bytes, [&hits](const TypedValueHit& hit) {
        hits.push_back(hit);
        return true;
    });
}

std::vector<ClockRecordHit> clock_record_scan_worker(const GameClient& client, const std::vector<MemoryRegion>& regions) {
    return collect_regions_windowed<ClockRecordHit>(memory_of(client), regions, kClockRecordScanWindows,
                                                    clock_records_in_window);
}

std::vector<TypedValueHit> typed_value_scan_worker(const GameClient& client, const std::vector<MemoryRegion>& regions,
                                                   const TypedValueRange& range) {
    return collect_regions_windowed<TypedValueHit>(
        memory_of(client), regions, kTypedValueScanWindows,
        [&range](std::uint64_t address, std::span<const std::uint8_t> bytes, std::vector<TypedValueHit>& hits) {
            typed_values_in_window(range, address, bytes, hits);
        });
}

// A candidate whose address has another entry in addresses exactly 0x88 above or below is labelled
// "0x88"; both sides are guarded against wrapping. Example: candidates at 0x1000 and 0x1088 both
// get "0x88", and pairing wins over a shared tick count.
std::vector<std::pair<std::string, ClockCandidate>> classify_clock_records(
    const std::vector<ClockCandidate>& candidates, const std::set<std::uint64_t>& addresses,
    const std::map<std::uint32_t, std::size_t>& tick_counts) {
    constexpr std::uint64_t kPairDistance = 0x88;
    std::vector<std::pair<std::string, ClockCandidate>> labelled;
    for (const ClockCandidate& candidate : candidates) {
        const std::uint64_t address = candidate.record.address;
        bool after = address <= UINT64_MAX - kPairDistance && addresses.contains(address + kPairDistance);
        bool before = address >= kPairDistance && addresses.contains(address - kPairDistance);
        std::string label;
        if (after || before) {
            label = "0x88";
        } else {
            auto count = tick_counts.find(candidate.record.ticks);
            label = count != tick_counts.end() && count->second >= 2 ? "tick" : "-";
        }
        labelled.emplace_back(std::move(label), candidate);
    }
    return labelled;
}

}  // namespace tarvo
