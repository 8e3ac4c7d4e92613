// The research scans: the clock record and typed value tests, the parallel
// scans against a one-thread reference over whole regions, and the labels of
// clock candidates.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "mem/mod/process_read.h"
#include "mem/mod/research_scans.h"
#include "support/memory_image.h"

namespace tarvo {
namespace {

// Lays out the 12 bytes the clock scan looks for: float fraction, 32-bit ticks, float period, in
// native byte order.
std::vector<std::uint8_t> clock_record(float fraction, std::uint32_t ticks, float period) {
    std::vector<std::uint8_t> bytes(12);
    std::memcpy(bytes.data(), &fraction, 4);
    std::memcpy(bytes.data() + 4, &ticks, 4);
    std::memcpy(bytes.data() + 8, &period, 4);
    return bytes;
}

TEST(ClockRecordScan, WhichRecordsAreClocks) {
    struct Case {
        float fraction;
        std::uint32_t ticks;
        float period;
        bool hit;
    } cases[] = {
        {0.25f, 10, 1.0f, true},              // reading 10.25
        {0.25f, 10, 2000.0f, false},          // period above 1000
        {0.25f, 0, 1.0f, false},              // no tick yet
        {1.5f, 10, 1.0f, false},              // fraction beyond the period
        {0.25f, 1, 0.25f, true},              // reading exactly 0.5
        {0.0f, 1, 0.25f, false},              // reading 0.25
        {0.0f, 36000, 1000.0f, true},         // reading exactly 36000000
        {0.0f, 36001, 1000.0f, false},        // beyond ten hours of milliseconds
        {0.0f, 100000000, 0.0001f, true},
        {0.0f, 100000001, 0.0001f, false},
        {0.0f, 10000, 0.0001f, true},         // the lowest period
        {0.0f, 10000, 0.00009f, false},
        {-0.0f, 10, 1.0f, true},
        {-0.5f, 10, 1.0f, false},
        {std::nanf(""), 10, 1.0f, false},
        {0.25f, 10, INFINITY, false},
    };
    for (const Case& c : cases) {
        std::vector<ClockRecordHit> hits;
        clock_records_in_window(0x1000, clock_record(c.fraction, c.ticks, c.period), hits);
        EXPECT_EQ(hits.size(), c.hit ? 1u : 0u) << c.fraction << " " << c.ticks << " " << c.period;
        if (c.hit && !hits.empty()) {
            EXPECT_EQ(hits[0].address, 0x1000u);
        }
    }
    // Only 4-aligned positions with 12 bytes left count.
    std::vector<std::uint8_t> bytes(2, 0);
    std::vector<std::uint8_t> record = clock_record(0.25f, 10, 1.0f);
    bytes.insert(bytes.end(), record.begin(), record.end());
    std::vector<ClockRecordHit> hits;
    clock_records_in_window(0, bytes, hits);
    clock_records_in_window(0, std::span(record).first(11), hits);
    EXPECT_TRUE(hits.empty());
}

// Holds a u32 of 125000 at 0, a float NaN at 4, and a double 125.0 at 8. Positions step by 4 and
// need 8 bytes, so 0, 4 and 8 are tried.
TEST(TypedValueScan, KindsAndBounds) {
    std::vector<std::uint8_t> bytes(16, 0);
    std::uint32_t thousands = 125000;
    std::memcpy(bytes.data(), &thousands, 4);
    float nan = std::nanf("");
    std::memcpy(bytes.data() + 4, &nan, 4);
    double exact = 125.0;
    std::memcpy(bytes.data() + 8, &exact, 8);

    TypedValueRange range{{ValueKind::u32_thousandths, ValueKind::u32, ValueKind::f32, ValueKind::f32_thousandths,
                           ValueKind::f64},
                          100.0,
                          200.0};
    std::vector<TypedValueHit> hits;
    // 125000 thousandths is 125, inside 100..200, while the raw 125000 is outside.
    typed_values_in_window(range, 0x5000, bytes, hits);
    // The NaN at +4 gives nothing; the last 4 bytes are never a position.
    EXPECT_EQ(hits, (std::vector<TypedValueHit>{{0x5000, ValueKind::u32_thousandths, 125.0},
                                                {0x5008, ValueKind::f64, 125.0}}));

    hits.clear();
    // The upper bound is inclusive, so 125000 passes. Hits at one position follow the order of the
    // kinds in the range, so u32 now comes first.
    typed_values_in_window({{ValueKind::u32, ValueKind::u32_thousandths}, 0, 125000}, 0, std::span(bytes).first(8), hits);
    EXPECT_EQ(hits, (std::vector<TypedValueHit>{{0, ValueKind::u32, 125000.0}, {0, ValueKind::u32_thousandths, 125.0}}));
}

// Every value of every kind near the bounds of each range, and far from them,
// gives the hits that the exact test alone gives.
TEST(TypedValueScan, TheQuickRejectionsLeaveWhatTheExactTestPasses) {
    const ValueKind all[] = {ValueKind::u32_thousandths, ValueKind::u32, ValueKind::f32, ValueKind::f32_thousandths,
                             ValueKind::f64};
    // The ranges cover denormal floats, values past the float range, an infinite upper bound and
    // the empty range {5, 4}.
    const std::pair<double, double> ranges[] = {{724, 1654},  {100, 200},     {0, 125000},       {-5, 5},
                                                {1e-40, 1e-30}, {1e30, 1e300}, {3e38, INFINITY}, {5, 4}};
    for (const auto& [lo, hi] : ranges) {
        std::vector<std::uint8_t> bytes;
        auto put = [&](auto value) {
            std::uint8_t word[8] = {};
            std::memcpy(word, &value, sizeof value);
            bytes.insert(bytes.end(), word, word + 8);
        };
        // Each bound, a value 1000 times larger, and a few fixed values, each with its neighbours
        // as doubles, as floats and as the whole numbers around it.
        for (double bound : {lo, hi, 0.0, -1.0, 1e-45}) {
            for (double near : {bound, bound * 1000}) {
                for (double v : {std::nextafter(near, -INFINITY), near, std::nextafter(near, INFINITY)}) {
                    put(v);
                    const auto f = static_cast<float>(v);
                    for (float g : {std::nextafter(f, -INFINITY), f, std::nextafter(f, INFINITY)}) put(g);
                    // Only values that fit a u32 are converted, because converting a negative or
                    // too-large double is undefined.
                    if (v >= 0 && v < 4294967295.0) {
                        for (double whole : {std::floor(v), std::ceil(v)}) put(static_cast<std::uint32_t>(whole));
                    }
                }
            }
        }
        put(std::nanf(""));
        put(INFINITY);
        const TypedValueRange range{{std::begin(all), std::end(all)}, lo, hi};
        std::vector<TypedValueHit> reference;
        // The reference applies only value_of_kind and the inclusive, finite test at every
        // 4-aligned position with 8 bytes left.
        for (std::size_t p = 0; p + 8 <= bytes.size(); p += 4) {
            for (ValueKind kind : all) {
                const double value = value_of_kind(kind, bytes.data() + p);
                if (value >= lo && value <= hi && std::isfinite(value)) reference.push_back({p, kind, value});
            }
        }
        std::vector<TypedValueHit> hits;
        typed_values_in_window(range, 0, bytes, hits);
        EXPECT_EQ(hits, reference) << lo << " .. " << hi;
        // Each non-empty range must yield at least one reference hit, so the comparison cannot
        // pass with nothing to compare.
        EXPECT_FALSE(reference.empty() && hi >= lo) << lo << " .. " << hi;
    }
}

// Orders hits by address and drops equal neighbours, so worker output can be compared with the
// one-pass reference whatever its order or repeats.
template <class Hit>
void sort_unique(std::vector<Hit>& hits) {
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.address < b.address; });
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
}

TEST(ResearchScans, ParallelScansFindWhatOneWindowPerRegionFinds) {
    constexpr std::uint64_t kMiB = 0x100000;
    auto image = std::make_unique<test::MemoryImage>();
    const std::uint64_t regions[] = {0x10000000, 0x20000000, 0x30000000};
    image->add_region(regions[0], 3 * kMiB);
    image->add_region(regions[1], kMiB + 0x40);
    image->add_region(regions[2], 0x1000);
    image->add_region(0x40000000, 0x1000, test::RegionKind::mapped);
    // Across the seams of the 1 MiB windows (the second starts 12 bytes
    // before the first one's end), at a region's end and start.
    std::vector<std::uint64_t> at = {regions[0] + kMiB - 24, regions[0] + kMiB - 4, regions[0] + 2 * kMiB - 16,
                                     regions[0] + 2 * kMiB + 8, regions[1] + kMiB + 0x34, regions[2]};
    for (std::size_t i = 0; i < at.size(); ++i) {
        // Ticks of 100 plus the index keep each record distinct and put them in the typed range
        // below.
        image->write(at[i], clock_record(0.5f, static_cast<std::uint32_t>(100 + i), 1.0f));
    }
    image->write(0x40000000, clock_record(0.5f, 7, 1.0f));  // mapped memory is not listed
    // Taken before the image moves into the client, so the reference pass reads the same memory
    // directly.
    const test::MemoryImage& view = *image;
    GameClient client = test::image_client(std::move(image));
    std::vector<MemoryRegion> listed = list_memory_regions(client, true);

    std::vector<ClockRecordHit> reference;
    std::vector<TypedValueHit> typed_reference;
    const TypedValueRange range{{ValueKind::u32, ValueKind::f32}, 100.0, 105.0};
    // Reads each listed region in one piece, so the reference has no seams to cross.
    for (const MemoryRegion& region : listed) {
        std::optional<std::vector<std::uint8_t>> bytes = read_process_bytes(view, region.base, region.size);
        ASSERT_TRUE(bytes);
        clock_records_in_window(region.base, *bytes, reference);
        typed_values_in_window(range, region.base, *bytes, typed_reference);
    }
    // All six records are found, and the record in mapped memory is not, since that region is
    // never listed.
    ASSERT_EQ(reference.size(), at.size());

    // The worker scans the listed regions in parallel windows and may return hits in any order.
    std::vector<ClockRecordHit> hits = clock_record_scan_worker(client, listed);
    sort_unique(hits);
    EXPECT_EQ(hits, reference);
    std::vector<TypedValueHit> typed = typed_value_scan_worker(client, listed, range);
    sort_unique(typed);
    EXPECT_EQ(typed, typed_reference);
}

// 0x1000 and 0x1088 lie 0x88 apart, and 0x2000 and 0x3000 share 7 ticks; the last two match
// nothing, so each gets "-". The labels come back in the input order.
TEST(ClockCandidates, PairsAtDistance0x88ThenSharedTicks) {
    std::vector<ClockCandidate> candidates = {
        {{0x1000, 0, 5, 1}, 1.0}, {{0x1088, 0, 6, 1}, 1.0}, {{0x2000, 0, 7, 1}, 1.0},
        {{0x3000, 0, 7, 1}, 1.0}, {{0x4000, 0, 8, 1}, 1.0}, {{0x10, 0, 9, 1}, 1.0},
    };
    std::set<std::uint64_t> addresses;
    std::map<std::uint32_t, std::size_t> ticks;
    for (const ClockCandidate& c : candidates) {
        addresses.insert(c.record.address);
        ++ticks[c.record.ticks];
    }
    std::vector<std::string> labels;
    for (const auto& [label, candidate] : classify_clock_records(candidates, addresses, ticks)) labels.push_back(label);
    EXPECT_EQ(labels, (std::vector<std::string>{"0x88", "0x88", "tick", "tick", "-", "-"}));
}

}  // namespace
}  // namespace tarvo
