// The pieces of the clock probes: record shape, sort keys, files, parsers,
// batched re-reads, the watcher's states and the timekeeper groups.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "clock_world.h"
#include "mem/mod/memory_region.h"
#include "mem/mod/process_read.h"
#include "mem/mod/region_scan.h"
#include "mem/unitscan/clock_find.h"
#include "mem/unitscan/clock_near.h"
#include "mem/unitscan/clock_records.h"
#include "mem/unitscan/clock_shape.h"
#include "mem/unitscan/clock_watch.h"
#include "mem/unitscan/clock_words.h"
#include "platform/file_write.h"

namespace tarvo {
namespace {

// Base of the first heap region in each hand-built image here; the scan case adds regions
// 0x400000, 0x500000 and 0x600000 above it.
constexpr std::uint64_t kHeap = 0x10000000;
// The key the sort-key cases expect for values that cannot be ranked: an infinite or huge rate, or
// a change factor of zero or infinity.
constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();

// Lays out one 12-byte record in host byte order: the float partial at offset 0, the u32 tick
// count at 4 and the float rate at 8; the record's reading is partial + ticks × rate.
std::vector<std::uint8_t> record_bytes(float partial, std::uint32_t ticks, float rate) {
    std::vector<std::uint8_t> bytes(12);
    std::memcpy(bytes.data(), &partial, 4);
    std::memcpy(bytes.data() + 4, &ticks, 4);
    std::memcpy(bytes.data() + 8, &rate, 4);
    return bytes;
}

// Each bound is pinned from both sides: partial in [0, rate], at least one tick, a tick limit
// between 100000000 and 100000001, rate in [0.0001, 1000], and a reading of at most 36000000 (0 +
// 36000 × 1000 passes, 1 + 36000 × 1000 does not); a negative, NaN or infinite field rejects the
// record.
TEST(ClockRecordShape, BoundsInOrder) {
    struct Case {
        float partial;
        std::uint32_t ticks;
        float rate;
        bool accepted;
    };
    // These are one float step above 1000 and one step below 0.0001, so the cases show that both
    // rate bounds are inclusive and nothing past them is accepted.
    const float just_above_1000 = std::nextafter(1000.0f, 2000.0f);
    const float just_below_lowest = std::nextafter(0.0001f, 0.0f);
    const Case cases[] = {
        {0.25f, 10, 1.0f, true},          {1.0f, 10, 1.0f, true},    // partial equal to rate
        {1.0000001f, 10, 1.0f, false},    {0.0f, 0, 1.0f, false},    // partial above rate; no tick
        {0.0f, 1, 1.0f, true},            {0.0f, 100000000, 0.0001f, true},
        {0.0f, 100000001, 0.0001f, false}, {0.0f, 0xFFFFFFFF, 1.0f, false},  // -1 as i32
        {0.0f, 1, 1000.0f, true},         {0.0f, 1, just_above_1000, false},
        {0.0f, 10000, 0.0001f, true},     {0.0f, 10000, just_below_lowest, false},
        {0.5f, 1, 0.5f, true},            // reading exactly 0.5 ... (0.5 + 0.5 x 1 = 1.0)
        {0.0f, 2, 0.25f, true},           // ... 0.5
        {0.0f, 36000, 1000.0f, true},     // 36000000
        {1.0f, 36000, 1000.0f, false},    // just beyond
        {-0.5f, 10, 1.0f, false},         {std::nanf(""), 10, 1.0f, false},
        {0.0f, 10, INFINITY, false},      {INFINITY, 10, 1.0f, false},
    };
    for (const Case& c : cases) {
        std::optional<ClockRecord> record = clock_record_in(record_bytes(c.partial, c.ticks, c.rate));
        // The streamed fields name the failing case, since the loop gives no index.
        EXPECT_EQ(record.has_value(), c.accepted) << c.partial << " " << c.ticks << " " << c.rate;
    }
    // This record passes on its own, but cutting it to 11 bytes drops the last byte of the rate,
    // so clock_record_in must refuse a short span.
    const std::vector<std::uint8_t> short_record = record_bytes(0.0f, 2, 0.25f);
    EXPECT_FALSE(clock_record_in(std::span(short_record).first(11)));
    // 0.25 + 3016 × 0.25 = 754.25, which is exact in binary, so exact equality on the double
    // holds.
    EXPECT_EQ(clock_record_in(record_bytes(0.25f, 3016, 0.25f))->reading(), 754.25);
}

// closeness_key turns a per-second rate into an integer where 0 is best; the pairs fit thousandths
// of the distance from the nearer of 1 and 1000, relative to that target: 1.5 is 0.5 off 1 and
// gets 500, 2000 is 1000 off 1000 and gets 1000, while 999.5, 1.0004 and NaN give 0.
TEST(ClockSortKeys, ClosenessAndChange) {
    const std::pair<double, std::int64_t> closeness[] = {
        {1.0004, 0}, {999.5, 0}, {1.5, 500}, {1.0, 0}, {1000.0, 0}, {0.0, 1000}, {2000.0, 1000},
        {NAN, 0}, {INFINITY, kLargest}, {-INFINITY, kLargest}, {1e300, kLargest},
    };
    for (auto [per_sec, key] : closeness) EXPECT_EQ(closeness_key(per_sec), key) << per_sec;

    // change_key gives doubling and halving the same key, 693, which fits a thousandth-scale
    // absolute natural log (ln 2 ≈ 0.693); no factor, 1.0, negatives and NaN give 0, while 0 and
    // infinity give the largest key.
    const std::pair<std::optional<double>, std::int64_t> change[] = {
        {2.0, 693}, {0.5, 693}, {1.0, 0}, {std::nullopt, 0}, {0.0, kLargest}, {-1.0, 0}, {NAN, 0}, {INFINITY, kLargest},
    };
    // value_or(-99) only lets an absent factor print in the failure message.
    for (auto [factor, key] : change) EXPECT_EQ(change_key(factor), key) << factor.value_or(-99);
}

// Rows whose first field is "-" sort after all the others; the rest go by closeness key, then by
// address. The NaN row at 0x30 has key 0, like 1.0004 and 999.5, so its address puts it first, and
// 1.5 (key 500) follows. Of the "-" rows, 1.0 comes before 7.0 on key, even though its address is
// higher.
TEST(ClockSortKeys, RowsWithoutAPartnerComeLastThenKeyThenAddress) {
    std::vector<ClockRow> rows = {
        {"-", 0x10, {}, 1.0},   {"tick", 0x90, {}, 1.5}, {"0x88", 0x50, {}, 999.5},
        {"tick", 0x40, {}, 1.0004}, {"-", 0x08, {}, 7.0},  {"0x88", 0x30, {}, NAN},
    };
    sort_clock_rows(rows);
    std::vector<std::uint64_t> order;
    for (const ClockRow& row : rows) order.push_back(row.address);
    EXPECT_EQ(order, (std::vector<std::uint64_t>{0x30, 0x40, 0x50, 0x90, 0x10, 0x08}));
}

// A candidate line holds the hex address without 0x, a space, then the rate in plain decimal with
// no exponent or trailing zeros (1e-7 as 0.0000001, 1000 as 1000); parsing the joined lines must
// give back every address and rate exactly, 1/3 and -3.25 included.
TEST(ClockCandidatesFile, LinesReadBackAsWritten) {
    std::vector<ClockRow> rows;
    for (double per_sec : {1.002, 1000.0, 0.5, 1e-7, 123456789012.0, -3.25, 1.0 / 3}) {
        // Consecutive addresses make each line distinct, so entry i can be checked against row i.
        rows.push_back({"-", 0x1a2b3c + rows.size(), {}, per_sec});
    }
    std::vector<std::string> lines = format_candidate_lines(rows);
    EXPECT_EQ(lines[0], "1a2b3c 1.002\n");
    EXPECT_EQ(lines[1], "1a2b3d 1000\n");
    EXPECT_EQ(lines[3], "1a2b3f 0.0000001\n");
    EXPECT_EQ(lines[4], "1a2b40 123456789012\n");
    std::string file;
    for (const std::string& line : lines) file += line;
    std::vector<CandidateEntry> back = parse_candidates_text(file);
    ASSERT_EQ(back.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(back[i], (CandidateEntry{rows[i].address, rows[i].per_sec}));

    // candidate_address_texts takes the first n rows' addresses as hex; a count above the row
    // count yields every row.
    EXPECT_EQ(candidate_address_texts(rows, 2), (std::vector<std::string>{"1a2b3c", "1a2b3d"}));
    EXPECT_EQ(candidate_address_texts(rows, 99).size(), rows.size());

    // The parser's rules by example: a 0x prefix and CRLF endings are read; a line whose address
    // is not hex is skipped, as are blank or space-only lines; a missing or unreadable rate leaves
    // the rate empty; words after the rate are ignored; exponents such as -2e-3 are read.
    EXPECT_EQ(parse_candidates_text("0x1a2b3c 1.002\r\nzz 1.5\n\n  \nabc\n12ab x\nff -2e-3 more"),
              (std::vector<CandidateEntry>{{0x1a2b3c, 1.002}, {0xabc, std::nullopt}, {0x12ab, std::nullopt},
                                           {0xff, -0.002}}));
    // 12ab is kept, but 34cd, which comes after the non-hex zz, is not; with zz first, nothing is
    // taken.
    EXPECT_EQ(candidates_from_args({"12ab", "zz", "34cd"}), (std::vector<CandidateEntry>{{0x12ab, std::nullopt}}));
    EXPECT_TRUE(candidates_from_args({"zz", "12ab"}).empty());
}

// A target is seconds, m:s or h:m:s. Fields may carry spaces, a plus sign, a fraction or an
// exponent: 1e1:0 is 10 minutes, 600 s, and 1:02:03 is 3600 + 120 + 3 = 3723. The result must be
// positive and finite, so 0:00, negatives, empty fields, words and 1e308:0 all give nothing; in
// the last, 1e308 × 60 overflows to infinity.
TEST(ClockNearFile, TargetParser) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"12:34", 754.0},    {"1:02:03", 3723.0}, {"95", 95.0},        {"12:34.5", 754.5},
        {" 12 : 34 ", 754.0}, {"0:20", 20.0},      {"1e1:0", 600.0},    {"+1:00", 60.0},
        {"0:00", std::nullopt}, {"-1:00", std::nullopt}, {"abc", std::nullopt}, {"Read", std::nullopt},
        {"", std::nullopt},   {"12:", std::nullopt}, {":34", std::nullopt}, {"inf", std::nullopt},
        {"nan", std::nullopt}, {"1:2:x", std::nullopt}, {"1e308:0", std::nullopt},  // not finite
    };
    for (auto [text, target] : cases) EXPECT_EQ(parse_clock_target(text), target) << text;
}

TEST(ClockNearFile, HexLinesBothWays) {
    std::vector<ClockWord> words = {{0xabc, ValueKind::f32, 754.0}, {0x2f3c0500, ValueKind::u32_thousandths, 1.0},
                                    {0x10, ValueKind::f64, 0}};
    // A line carries the address in hex and the kind as a number (f32 is 2, u32_thousandths 0, f64
    // 4); the reading is not written.
    EXPECT_EQ(format_hex_lines(words), (std::vector<std::string>{"abc 2\n", "2f3c0500 0\n", "10 4\n"}));
    // Parsing accepts a 0x prefix, upper-case hex, a plus sign and CRLF, and ignores text after
    // the kind; it skips a line with no kind or with kind 5, and gives every word the value 0.
    EXPECT_EQ(parse_hex_lines("0x1A2B +2\nabc 5\nabc\n\ndef 0\r\n  10 4 extra\n7 3"),
              (std::vector<ClockWord>{{0x1a2b, ValueKind::f32, 0},
                                      {0xdef, ValueKind::u32_thousandths, 0},
                                      {0x10, ValueKind::f64, 0},
                                      {0x7, ValueKind::f32_thousandths, 0}}));
    // A kind's name gives the stored type and the unit: s for seconds, ms for thousandths.
    EXPECT_EQ(word_kind_name(ValueKind::u32), "u32 s");
    EXPECT_EQ(word_kind_name(ValueKind::f32_thousandths), "f32 ms");
}

// Memory that notes the length of every read.
class ReadSizes final : public ProcessMemory {
public:
    // Only references are kept, so the image and the size list must outlive this object.
    ReadSizes(const test::MemoryImage& image, std::vector<std::size_t>& sizes) : image_(image), sizes_(sizes) {}
    ReadOutcome read(std::uint64_t address, std::span<std::uint8_t> out) const override {
        // The length is noted before delegating, so reads that fail are counted too.
        sizes_.push_back(out.size());
        return image_.read(address, out);
    }
    std::vector<platform::RegionInfo> regions() const override { return image_.regions(); }
    bool still_running() const override { return true; }
    std::uint64_t module_base() const override { return image_.module_base(); }
    std::uint32_t module_size() const override { return image_.module_size(); }

private:
    const test::MemoryImage& image_;
    std::vector<std::size_t>& sizes_;
};

// What the scan must find: the window test over each listed region whole, on
// this thread, as keys, sorted, each once.
std::vector<WordKey> one_thread_keys(const test::MemoryImage& image, const TypedValueRange& range) {
    std::vector<WordKey> keys;
    for (const MemoryRegion& region : list_memory_regions(image, true)) {
        // A region that cannot be read whole is skipped rather than failing the reference list.
        std::optional<std::vector<std::uint8_t>> bytes = read_process_bytes(image, region.base, region.size);
        if (!bytes) continue;
        std::vector<TypedValueHit> hits;
        // The whole region is one window here, so no seam can hide or double a hit; the windowed
        // scan is measured against this.
        typed_values_in_window(range, region.base, *bytes, hits);
        for (const TypedValueHit& hit : hits) keys.push_back(word_key(hit.address, hit.kind));
    }
    // Sorting and removing duplicates give an ordered, once-only list, so it can be compared
    // directly with the scan's result.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

// Copies the kind table into the vector that the scan and the range take.
std::vector<WordKind> every_kind() { return {kEveryWordKind.begin(), kEveryWordKind.end()}; }

TEST(ClockWordScan, FindsWhatOneThreadFindsAcrossWindowSeamsInKeyOrder) {
    test::MemoryImage image;
    image.add_region(kHeap, 0x280000);  // three windows
    image.add_region(kHeap + 0x400000, 0x1000);
    image.add_region(kHeap + 0x500000, 0x10);
    image.add_region(kHeap + 0x600000, 0x1000, test::RegionKind::mapped);  // not scanned
    // One address under two kinds; words on both sides of the first seam
    // (the second window starts 8 bytes before the first one's end); an f64
    // whose low half reads as a u32 of the window; the last words of regions.
    image.write_u32(kHeap, 800);
    image.write_u32(kHeap + 0x10, 800000);
    // Words just below and at offset 0x100000 and just below 0x200000 sit where windows meet; a
    // hit reachable from two windows must still come out once.
    for (std::uint64_t offset : {0xffff0, 0xffff8, 0xffffc, 0x100000, 0x1ffff4}) image.write_u32(kHeap + offset, 850);
    image.write(kHeap + 0x200000, std::bit_cast<std::array<std::uint8_t, 8>>(899.5));
    // This float of 720000 lands in 700–900 only when read as thousandths, giving 720 s.
    image.write_u32(kHeap + 0x200010, std::bit_cast<std::uint32_t>(720000.0f));
    image.write_u32(kHeap + 0x27fff8, 700);
    image.write_u32(kHeap + 0x27fffc, 900);  // the last word: never tested (8 bytes needed)
    // This word starts 8 bytes before the end of its region, the last word that can still be
    // tested, unlike the one at 0x27fffc.
    image.write_u32(kHeap + 0x400ff8, 900);
    // This is the last testable word of the 16-byte region, and the highest key expected.
    image.write_u32(kHeap + 0x500008, 900);
    image.write_u32(kHeap + 0x600000, 800);
    GameClient client = test::image_client_view(image);

    // The range must include 900, since the words holding 900 are expected among the hits.
    const std::vector<WordKey> expected = one_thread_keys(image, {every_kind(), 700, 900});
    ClockWordScan scan = scan_clock_words(client, 700, 900, every_kind());
    EXPECT_EQ(scan.words, expected);
    EXPECT_FALSE(scan.stopped_at_cap);
    ASSERT_GE(expected.size(), 2u);
    // 800 is a hit only as u32 seconds, and 800000 at +0x10 only as thousandths (800 s); their
    // keys come first because the list is in address order.
    EXPECT_EQ(expected[0], word_key(kHeap, ValueKind::u32));
    EXPECT_EQ(expected[1], word_key(kHeap + 0x10, ValueKind::u32_thousandths));
    // The word at 0x100000 is within reach of two windows, yet it must be listed once.
    EXPECT_EQ(std::count(expected.begin(), expected.end(), word_key(kHeap + 0x100000, ValueKind::u32)), 1);
    EXPECT_EQ(std::count(expected.begin(), expected.end(), word_key(kHeap + 0x27fffc, ValueKind::u32)), 0);
    EXPECT_EQ(key_address(expected.back()), kHeap + 0x500008);
    EXPECT_EQ(key_kind(expected.back()), ValueKind::u32);
}

TEST(ClockWordScan, TheCapBoundsTheWordsKept) {
    // One region of one window: one worker, which keeps the first words.
    constexpr std::size_t kWords = 0x1000 / 4 - 1;  // the last word is never tested
    test::MemoryImage image;
    image.add_region(kHeap, std::vector<std::uint8_t>(0x1000, 0));
    GameClient client = test::image_client_view(image);
    // Zero as a u32 lies in 0–10, so every tested word of the zero region is a hit: 1023 of them.
    const std::vector<WordKey> all = one_thread_keys(image, {{ValueKind::u32}, 0, 10});
    ASSERT_EQ(all.size(), kWords);
    const struct {
        std::size_t cap;
        std::size_t kept;
        bool stopped;
    } cases[] = {{kWords + 1, kWords, false}, {kWords, kWords, false}, {kWords - 1, kWords - 1, true}, {1, 1, true}};
    // A cap one above or equal to the count keeps everything and is not reported as stopped; only
    // a cap that drops a hit counts as stopped, and the words kept are the lowest-addressed ones.
    for (const auto& c : cases) {
        ClockWordScan scan = scan_clock_words(client, 0, 10, {ValueKind::u32}, c.cap);
        EXPECT_EQ(scan.words, std::vector<WordKey>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.kept)))
            << c.cap;
        EXPECT_EQ(scan.stopped_at_cap, c.stopped) << c.cap;
        // The notice is empty unless the scan stopped, and it names the cap it stopped at.
        EXPECT_EQ(stopped_at_cap_line(scan, c.cap),
                  c.stopped ? fmt::format("pass 1 stopped at its cap of {} words; the passes below watch only those\n",
                                          c.cap)
                            : "");
    }

    // Many regions on all the workers: never more than the cap, and only
    // words that are there.
    test::MemoryImage many;
    // These are 32 zero regions of 64 KiB, 1 MiB apart; with a −1 to 1 range, every word is a hit
    // under every kind, so a cap of half the total forces a stop while many regions are in flight.
    for (std::uint64_t i = 0; i < 32; ++i) many.add_region(kHeap + i * 0x100000, std::vector<std::uint8_t>(0x10000, 0));
    GameClient many_client = test::image_client_view(many);
    const std::vector<WordKey> everything = one_thread_keys(many, {every_kind(), -1, 1});
    const std::size_t cap = everything.size() / 2;
    ClockWordScan scan = scan_clock_words(many_client, -1, 1, every_kind(), cap);
    EXPECT_TRUE(scan.stopped_at_cap);
    EXPECT_LE(scan.words.size(), cap);
    // Each worker may leave up to 4096 words of the cap unused, so the kept count stays within
    // that many blocks of the cap.
    EXPECT_GT(scan.words.size(), cap - scan_worker_count() * 4096);
    // std::includes needs both lists sorted, so this also holds the scan to key order and to words
    // that exist.
    EXPECT_TRUE(std::includes(everything.begin(), everything.end(), scan.words.begin(), scan.words.end()));
}

TEST(ClockWordSampling, BatchesOfAtMost64KiB) {
    test::MemoryImage image;
    image.add_region(kHeap, 0x30000);
    // Each value is 1000 plus its offset, so a sample shows which address it came from.
    for (std::uint64_t offset : {0x0, 0xfff8, 0xfffc, 0x10000, 0x20000}) image.write_u32(kHeap + offset, 1000 + offset);
    std::vector<std::size_t> sizes;
    ReadSizes memory(image, sizes);
    auto word = [](std::uint64_t offset) { return ClockWord{kHeap + offset, ValueKind::u32, 0}; };

    // 65,528 bytes apart share a read of exactly 64 KiB; 65,529 do not.
    EXPECT_EQ(sample_clock_words(memory, {word(0), word(0xfff8)}),
              (std::vector<ClockWordSample>{{true, 1000.0}, {true, 1000.0 + 0xfff8}}));
    // Each word is read as 8 bytes, so words at 0 and 0xfff8 span 0xfff8 + 8 = 0x10000 bytes,
    // which is one 64 KiB read.
    EXPECT_EQ(sizes, std::vector<std::size_t>{0x10000});
    sizes.clear();
    sample_clock_words(memory, {word(0), word(0xfff9)});
    // At 0xfff9 apart the span would be 0x10001 bytes, one byte over, so each word gets its own
    // 8-byte read.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{8, 8}));

    // A batch that reads short marks all its words absent, and only those.
    sizes.clear();
    image.limit_read(kHeap + 0xfffc, 12);
    EXPECT_EQ(sample_clock_words(memory, {word(0xfffc), word(0x10000), word(0x10008), word(0x20000)}),
              (std::vector<ClockWordSample>{{false, 0}, {false, 0}, {false, 0}, {true, 1000.0 + 0x20000}}));
    // The words from 0xfffc through 0x10008 + 8 form one 20-byte batch; when it reads short, all
    // three are marked absent with no word-by-word retry. The word at 0x20000 is too far away to
    // join, so it is read alone and is present.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{20, 8}));

    // A word whose value is not finite is absent.
    image.write_u32(kHeap + 0x100, 0x7fc00000);
    EXPECT_EQ(sample_clock_words(memory, {{kHeap + 0x100, ValueKind::f32, 0}}),
              (std::vector<ClockWordSample>{{false, 0}}));
}

TEST(ClockWordSampling, AnyOrderIsReadInAddressOrderAndAnsweredInItsOwn) {
    test::MemoryImage image;
    image.add_region(0x1000, 0x1000);
    image.add_region(kHeap, 0x30000);
    image.write_u32(0x1010, 7000);
    // Each value is its own offset.
    for (std::uint64_t offset : {0x0, 0x8000, 0x20000}) image.write_u32(kHeap + offset, static_cast<std::uint32_t>(offset));
    std::vector<std::size_t> sizes;
    ReadSizes memory(image, sizes);
    std::vector<ClockWord> words = {{kHeap + 0x20000, ValueKind::u32, 0},
                                    {kHeap + 0x8000, ValueKind::u32, 0},
                                    {kHeap, ValueKind::u32, 0},
                                    {0x1010, ValueKind::u32_thousandths, 0}};
    // Samples come back in the order asked, and the thousandths word at 0x1010 reads as 7000 /
    // 1000 = 7.0.
    EXPECT_EQ(sample_clock_words(memory, words),
              (std::vector<ClockWordSample>{{true, 0x20000}, {true, 0x8000}, {true, 0}, {true, 7.0}}));
    // Reads go in address order: 0x1010 alone, then kHeap through kHeap + 0x8000 + 8 as one
    // 0x8008-byte batch, then kHeap + 0x20000 alone.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{8, 0x8008, 8}));
}

TEST(ClockWatch, StatesAtThreeSeconds) {
    // Over a 3000 ms wait, a rise strictly between 1500 and 4500 ms (half the wait on either side)
    // is real time; the bounds themselves, a fall and a doubled rise count as another rate, and no
    // rise at all is STOPPED.
    const std::pair<std::int64_t, const char*> cases[] = {
        {3000, "running at real time"},  {1501, "running at real time"},    {4499, "running at real time"},
        {1500, "running at another rate"}, {4500, "running at another rate"}, {0, "STOPPED"},
        {-3000, "running at another rate"}, {6000, "running at another rate"},
    };
    for (auto [rise, state] : cases) {
        const std::uint32_t before = 100000;
        // The cast keeps values in the u32 a clock word holds; before is large enough that -3000
        // does not wrap.
        EXPECT_EQ(watch_state(before, static_cast<std::uint32_t>(before + rise), 3000), state) << rise;
    }
    // A rise across the whole u32 range is another rate, neither real time nor stopped.
    EXPECT_EQ(watch_state(0, 0xFFFFFFFF, 3000), "running at another rate");
}

std::vector<ClockWord> readings(std::initializer_list<double> values) {
    std::vector<ClockWord> words;
    // Each reading gets an f32 word, 0x10 apart from 0x1000, so addresses show the order given.
    for (double value : values) words.push_back({0x1000 + 0x10 * words.size(), ValueKind::f32, value});
    return words;
}

std::vector<std::size_t> group_sizes(const std::vector<std::vector<ClockWord>>& groups) {
    std::vector<std::size_t> sizes;
    for (const auto& group : groups) sizes.push_back(group.size());
    return sizes;
}

TEST(Timekeepers, GroupsAreMeasuredFromTheirFirstWord) {
    // The cases fit grouping from the lowest reading up: a group takes readings less than about 3
    // s above its first word (100, 101 and 102.9 join, 103.1 does not), and groups are listed
    // highest first.
    EXPECT_EQ(group_sizes(group_timekeepers(readings({102.9, 100.0, 101.0}))), std::vector<std::size_t>{3});
    // 100 heads the group of three; 103.1, which is 3.1 above it, stands alone and is listed
    // first.
    EXPECT_EQ(group_sizes(group_timekeepers(readings({100.0, 101.0, 102.9, 103.1}))), (std::vector<std::size_t>{1, 3}));
    auto groups = group_timekeepers(readings({104.0, 100.0, 102.0}));
    EXPECT_EQ(group_sizes(groups), (std::vector<std::size_t>{1, 2}));
    // 104 is only 2 above 102 but 4 above the first word of the group, 100, so it starts its own
    // group.
    EXPECT_EQ(groups[1].front().value, 100.0);
    // Equal readings keep the scan's order.
    groups = group_timekeepers(readings({50.0, 50.0}));
    // Equal readings stay in scan order inside their group.
    EXPECT_EQ(groups[0][0].address, 0x1000u);
    EXPECT_EQ(groups[0][1].address, 0x1010u);
}

TEST(Timekeepers, MatchClockAndWarning) {
    // Builds the report for the given readings through the same grouping.
    auto text = [](std::initializer_list<double> values) { return timekeeper_groups_text(group_timekeepers(readings(values))); };
    // Each group line gives its copy count, its first reading as h:mm:ss and the address of its
    // first word; the match clock here is the two copies led by 100, reading 0:01:40.
    EXPECT_EQ(text({100.0, 102.0, 104.0}),
              "\n2 group(s) of agreeing timekeepers:\n"
              "    1 copies reading 0:01:44   first at 0x000000001020\n"
              "    2 copies reading 0:01:40   first at 0x000000001000\n"
              "\nmatch clock: 0:01:40 on 2 agreeing copies, first at 0x000000001000\n");
    const std::string warning_start = "WARNING: another group reads ";
    // 754 − 708.4 = 45.6 s, shown rounded as 46s; an agreeing group behind the match clock draws
    // the warning.
    EXPECT_NE(text({754.0, 754.0, 708.4, 708.4}).find(warning_start + "0:11:48 \u2014 46s behind. Age alone does not\n"
                                                       "separate these; watch a match from its start to tell them apart.\n"),
              std::string::npos);
    // Exactly 60 s behind still warns, but 61 s does not. The search stops at the first agreeing
    // group below, so a group 71 s behind is never reached, while single words such as 740 are
    // passed over.
    EXPECT_NE(text({754.0, 754.0, 694.0, 694.0}).find("\u2014 60s behind."), std::string::npos);
    // One agreeing group 61 s behind: no warning, and the one 10 s further is not looked at.
    EXPECT_EQ(text({754.0, 754.0, 693.0, 693.0, 683.0, 683.0}).find(warning_start), std::string::npos);
    // A single word between does not stop the search.
    EXPECT_NE(text({754.0, 754.0, 740.0, 720.0, 720.0}).find(warning_start + "0:12:00 \u2014 34s behind."),
              std::string::npos);

    // Ten readings far apart make ten single-word groups; 3725 s is 1:02:05, and as the highest it
    // comes first.
    std::string lonely = text({10.0, 20.0, 30.0, 40.0, 50.0, 60.0, 70.0, 80.0, 90.0, 3725.0});
    EXPECT_NE(lonely.find("\n10 group(s) of agreeing timekeepers:\n    1 copies reading 1:02:05   first at"),
              std::string::npos);
    // The header takes two newlines and the closing line two, which leaves eight group lines for
    // ten groups.
    EXPECT_EQ(std::count(lonely.begin(), lonely.end(), '\n'), 2 + 8 + 2);
    // With no reading held by two words, no match clock is named.
    EXPECT_TRUE(lonely.ends_with("\nno reading is held by 2 positions at once \u2014 nothing to trust here\n"));
}

void write_text(const std::string& path, const std::string& text) {
    // A failing ASSERT in a void helper ends only this helper; the test goes on, marked as failed.
    ASSERT_TRUE(write_whole_file(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
}

// A hand-edited file, descending with one address far below the others: every
// word gets its sample in file order, and no read is longer than 64 KiB.
TEST(ClockNearRead, AnUnsortedFileReadsEveryWordWithin64KiBReads) {
    ClockWorld world;
    std::vector<std::size_t> sizes;
    const std::uint64_t heap = test::kClockHeap;
    // The lines run in descending address order, with 0x1000 far below the heap and outside the
    // image; the kinds are given as numbers: 2, 4, 0, 2, 2.
    write_text(world.dir.file("clock-near.txt"),
               fmt::format("{:x} 2\n{:x} 4\n{:x} 0\n{:x} 2\n{:x} 2\n", heap + 0x12000, heap + 0x508, heap + 0x500,
                           heap + 0x100, std::uint64_t{0x1000}));
    ProbeContext context = world.context();
    // Swaps in one client whose memory records every read length, so the batching can be checked
    // through the probe.
    context.find_clients = [&]() -> Result<std::vector<GameClient>> {
        std::vector<GameClient> clients(1);
        clients[0].pid = 4242;
        clients[0].module_base = test::kClockImageBase;
        clients[0].handle = std::make_unique<ReadSizes>(world.image, sizes);
        return clients;
    };
    // Rows keep the file's order and its kinds: the same reading, 0:12:34, under f32, f64 and u32
    // ms, and the word outside the image prints as unreadable.
    EXPECT_EQ(cli_clocknear(context, {"read"}),
              fmt::format("pid 4242 base 0x140000000 version ?  reading again\n"
                          "0x{:012x}     f32 s     0:12:34\n"
                          "0x{:012x}     f64 s     0:12:34\n"
                          "0x{:012x}    u32 ms     0:12:34\n"
                          "0x{:012x}     f32 s     0:12:34\n"
                          "0x000000001000     f32 s  unreadable\n",
                          heap + 0x12000, heap + 0x508, heap + 0x500, heap + 0x100));
    // In address order: 0x1000 alone; heap + 0x100 through heap + 0x508 + 8 as one 0x410-byte
    // batch of three words; then heap + 0x12000, more than 64 KiB further on, alone.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{8, 0x410, 8}));
}

TEST(ClockProbes, UsageAndMissingClients) {
    test::ManualWaitClock clock;
    int finds = 0;
    // Counts lookups, so the test can show that usage errors are answered before any search.
    ProbeContext none{[&]() -> Result<std::vector<GameClient>> {
                          ++finds;
                          return make_error("Warcraft III.exe is not running");
                      },
                      &clock, {}, {}};
    const std::string usage =
        "usage: tarvo.exe --clocknear <mm:ss>   (the clock on screen, right now)\n"
        "       tarvo.exe --clocknear read     (what the ones found read now)\n";
    // Empty, non-positive, non-numeric and mis-cased arguments all get the usage text, since
    // "read" must match exactly.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{{}, {"0:00"}, {"-1:00"}, {"abc"}, {"Read"}}) {
        EXPECT_EQ(cli_clocknear(none, args), usage);
    }
    // No usage error triggered a client lookup.
    EXPECT_EQ(finds, 0);
    // Each probe passes the finder's error text through, with a newline added.
    EXPECT_EQ(cli_clocknear(none, {"12:34"}), "Warcraft III.exe is not running\n");
    EXPECT_EQ(cli_clockfind(none), "Warcraft III.exe is not running\n");
    EXPECT_EQ(cli_clockwatch(none, {0x10}), "Warcraft III.exe is not running\n");
    EXPECT_EQ(cli_clockshape(none, {}), "Warcraft III.exe is not running\n");
    EXPECT_EQ(cli_clockshape(none, {"12ab", "hold"}), "Warcraft III.exe is not running\n");
    // A failed lookup means no probe waited on the clock.
    EXPECT_TRUE(clock.sleeps().empty());

    // A lookup that succeeds with no clients gets its own message, distinct from a failed lookup.
    ProbeContext empty{[]() -> Result<std::vector<GameClient>> { return std::vector<GameClient>{}; }, &clock, {}, {}};
    EXPECT_EQ(cli_clockfind(empty), "no Warcraft III client running\n");
}

TEST(ClockShapeHold, AMissingBadOrForeignFileAttachesNothing) {
    ClockWorld world;
    int finds = 0;
    ProbeContext context = world.context();
    context.find_clients = [&]() -> Result<std::vector<GameClient>> {
        ++finds;
        return std::vector<GameClient>{};
    };
    // This is the reply for every unusable file: hold mode needs the candidates file that the
    // search writes.
    const std::string none = "no candidates in clock-candidates.txt \u2014 run --clockshape first\n";
    EXPECT_EQ(cli_clockshape(context, {"hold"}), none);
    // A good first line does not save a file that also holds a line of stray high bytes; nothing
    // from it is held.
    write_text(world.dir.file("clock-candidates.txt"), "2f3c1000 1\n\xff\xfe\n");
    EXPECT_EQ(cli_clockshape(context, {"hold"}), none);
    // A file whose only line has no hex address yields nothing either.
    write_text(world.dir.file("clock-candidates.txt"), "zz 1\n\n");
    EXPECT_EQ(cli_clockshape(context, {"hold"}), none);
    // None of these reached the client lookup.
    EXPECT_EQ(finds, 0);
    // "Hold" and "hold!" are neither the mode nor addresses: the search runs.
    EXPECT_EQ(cli_clockshape(context, {"Hold"}), "no Warcraft III client running\n");
    // The mode word must match exactly, and neither word is hex, so both run the search, which
    // finds no client.
    EXPECT_EQ(cli_clockshape(context, {"hold!"}), "no Warcraft III client running\n");
    EXPECT_EQ(finds, 2);
}

}  // namespace
}  // namespace tarvo
