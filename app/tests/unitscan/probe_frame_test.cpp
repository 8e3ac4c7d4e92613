// The probe frame: parsers, shared texts and reads, and how probes attach.
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mem/mod/process_read.h"
#include "mem/unitscan/probe_context.h"
#include "mem/unitscan/probe_parsers.h"
#include "mem/unitscan/probe_reads.h"
#include "mem/unitscan/probe_texts.h"
#include "support/manual_wait_clock.h"
#include "support/memory_image.h"

namespace tarvo {
namespace {

// The cases show the accepted forms: an optional lower-case 0x ("0x0x10" also reads 16) and one
// optional plus, then hex digits of either case. No minus, blank or other character is allowed,
// values above 64 bits are rejected, and leading zeros beyond sixteen digits are not.
TEST(ParseHexArg, Forms) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> value;
    } cases[] = {
        {"1f", 0x1f},
        {"0x0x10", 16},
        {"+ff", 255},
        {"0x+ff", 255},
        {"DeadBeef", 0xdeadbeef},
        {"ffffffffffffffff", UINT64_MAX},
        {"00000000000000001", 1},  // seventeen digits, leading zeros free
        {"10000000000000000", std::nullopt},
        {"-1", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"++1", std::nullopt},
        {"0x", std::nullopt},
        {"", std::nullopt},
        {"0X10", std::nullopt},
        {" 10", std::nullopt},
        {"10 ", std::nullopt},
        {"1g", std::nullopt},
    };
    // The streamed text names the failing case.
    for (const Case& c : cases) EXPECT_EQ(parse_hex_arg(c.text), c.value) << '"' << c.text << '"';
}

// Hex address first, then a kind from 0 to 4; leading blanks, a tab separator, a plus on the kind
// and trailing text are accepted, and the third field is 0 in every case shown. A kind that is
// missing, not a number, negative or too large for 64 bits rejects the whole line.
TEST(ParseNearLine, AddressAndKind) {
    struct Case {
        const char* line;
        std::optional<NearLine> parsed;
    } cases[] = {
        {"1f0 3", NearLine{0x1f0, 3, 0}},
        {"  1f0\t+2  third words\n", NearLine{0x1f0, 2, 0}},
        {"0x10 0", NearLine{0x10, 0, 0}},
        {"1f0 4", NearLine{0x1f0, 4, 0}},
        {"1f0 5", std::nullopt},
        {"1f0", std::nullopt},
        {"1f0 x", std::nullopt},
        {"1f0 +", std::nullopt},
        {"1f0 -1", std::nullopt},
        {"1f0 18446744073709551616", std::nullopt},
        {"zz 1", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_near_line(c.line), c.parsed) << '"' << c.line << '"';
}

// Only a bad address rejects the line; a value that fails to parse just leaves the value empty: a
// bare ".", an exponent without digits, hex, a nan payload or a doubled sign. Decimal forms,
// infinity spellings and overflow to infinity are accepted.
TEST(ParseCandidateLine, AddressAndOptionalValue) {
    struct Case {
        const char* line;
        std::optional<CandidateLine> parsed;
    } cases[] = {
        {"1f0", CandidateLine{0x1f0, std::nullopt}},
        {"1f0 1.5e3", CandidateLine{0x1f0, 1500.0}},
        {"1f0 +2.5 more", CandidateLine{0x1f0, 2.5}},
        {"1f0 -.5", CandidateLine{0x1f0, -0.5}},
        {"1f0 7.", CandidateLine{0x1f0, 7.0}},
        {"1f0 1E+2", CandidateLine{0x1f0, 100.0}},
        {"1f0 -INF", CandidateLine{0x1f0, -std::numeric_limits<double>::infinity()}},
        {"1f0 Infinity", CandidateLine{0x1f0, std::numeric_limits<double>::infinity()}},
        {"1f0 1e400", CandidateLine{0x1f0, std::numeric_limits<double>::infinity()}},
        {"1f0 abc", CandidateLine{0x1f0, std::nullopt}},
        {"1f0 1e", CandidateLine{0x1f0, std::nullopt}},
        {"1f0 .", CandidateLine{0x1f0, std::nullopt}},
        {"1f0 0x10", CandidateLine{0x1f0, std::nullopt}},
        {"1f0 nan(1)", CandidateLine{0x1f0, std::nullopt}},
        {"1f0 ++1", CandidateLine{0x1f0, std::nullopt}},
        {"zz 1.5", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_candidate_line(c.line), c.parsed) << '"' << c.line << '"';

    // NaN is checked outside the table because NaN never equals itself, so the optional comparison
    // would fail even for a correct parse.
    std::optional<CandidateLine> nan = parse_candidate_line("1f0 NaN");
    ASSERT_TRUE(nan && nan->value);
    EXPECT_TRUE(std::isnan(*nan->value));
}

// Fractions are cut, not rounded: 754.9 is 754 s, or 12 min 34 s, and 359999.99 stays below 100 h.
// Hours do not wrap into days. Negative, NaN and infinite inputs give "-", yet -0.0 counts as
// zero.
TEST(HmsText, SecondsAsHoursMinutesSeconds) {
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {
        {754.9, "0:12:34"},
        {36000, "10:00:00"},
        {5, "0:00:05"},
        {-0.0, "0:00:00"},
        {359999.99, "99:59:59"},
        {1e30, "5124095576030431:00:15"},  // saturates at the largest u64
        {-0.5, "-"},
        {std::nan(""), "-"},
        {std::numeric_limits<double>::infinity(), "-"},
    };
    // With the largest u64, 18446744073709551615 s, the hours are 5124095576030431 and 15 s
    // remain, matching the saturated case.
    for (const Case& c : cases) EXPECT_EQ(hms_text(c.seconds), c.text) << c.seconds;
}

TEST(HexByteTexts, TwoLowerCaseDigitsPerByte) {
    const std::uint8_t bytes[] = {0x0a, 0xff, 0x00, 0x7f};
    EXPECT_EQ(hex_byte_texts(bytes), (std::vector<std::string>{"0a", "ff", "00", "7f"}));
    // An empty span yields an empty list.
    EXPECT_TRUE(hex_byte_texts({}).empty());
}

constexpr std::uint64_t kHeap = 0x10000000;

// One 0x1000-byte region at kHeap; anything fill leaves unwritten reads as zero, and reads past
// kHeap + 0x1000 fall outside the image.
GameClient heap_client(const std::function<void(test::MemoryImage&)>& fill) {
    auto image = std::make_unique<test::MemoryImage>();
    image->add_region(kHeap, 0x1000);
    fill(*image);
    return test::image_client(std::move(image));
}

// With an expected rise of 1000 from 5000, the word is kept when its rise lies from 500 to 2000
// inclusive: 5500 and 7000 stay, 5400 and 7100 go, and a fall (4000) is refused. The kept entry
// holds the address, the new value and the rise.
TEST(KeepIfAdvanced, RiseWithinHalfToTwiceTheExpectedOne) {
    struct Case {
        std::uint32_t now;
        std::optional<AdvancedWord> kept;
    } cases[] = {
        {5600, AdvancedWord{kHeap, 5600, 600}},
        {5500, AdvancedWord{kHeap, 5500, 500}},
        {7000, AdvancedWord{kHeap, 7000, 2000}},
        {5400, std::nullopt},
        {7100, std::nullopt},
        {4000, std::nullopt},
    };
    for (const Case& c : cases) {
        GameClient client = heap_client([&](test::MemoryImage& image) { image.write_u32(kHeap, c.now); });
        EXPECT_EQ(keep_if_advanced(client, 1000, {kHeap, 5000}), c.kept) << c.now;
    }
    GameClient client = heap_client([](test::MemoryImage&) {});
    // Only 2 of the 4 bytes at kHeap + 0xffe lie in the region, so the word cannot be read and
    // nothing is kept.
    EXPECT_EQ(keep_if_advanced(client, 1000, {kHeap + 0xffe, 0}), std::nullopt);  // reads 2 bytes only
    // Twice a large expectation does not wrap.
    client = heap_client([](test::MemoryImage& image) { image.write_u32(kHeap, 0xF0000000); });
    // Twice 0x80000000 is 0x100000000, beyond 32 bits; a rise of 0xF0000000 from 0 lies between
    // half and twice and is kept, which an upper bound wrapped to 0 would refuse.
    EXPECT_EQ(keep_if_advanced(client, 0x80000000, {kHeap, 0}), (AdvancedWord{kHeap, 0xF0000000, 0xF0000000}));
}

TEST(FourccReads, AtObjectOffsetAndThroughTheRecordsPointer) {
    GameClient client = heap_client([](test::MemoryImage& image) {
        image.write_u32(kHeap + 0x5c, 0x68706561);          // "hpea"
        image.write_u64(kHeap + 0x200 + 0x98, kHeap + 0x400);
        image.write_u32(kHeap + 0x400 + 0x70, 0x6F70656F);  // "opeo"
        image.write_u64(kHeap + 0x300 + 0x98, 0x1000);      // below the pointer range
        image.write_u32(kHeap + 0x600 + 0x5c, 0x31706561);  // "1pea": a digit first
    });
    // read_fourcc_5c reads four bytes at +0x5c and rejects a code that starts with a digit; 0xfa2
    // + 0x5c is 0xffe, two bytes before the region's end.
    EXPECT_EQ(read_fourcc_5c(client, kHeap), "hpea");
    EXPECT_EQ(read_fourcc_5c(client, kHeap + 0x600), std::nullopt);
    EXPECT_EQ(read_fourcc_5c(client, kHeap + 0xfa2), std::nullopt);  // 2 bytes readable
    // read_linked_fourcc follows the pointer at +0x98 and reads the code at +0x70 of its target; a
    // pointer of 0x1000 gives nothing.
    EXPECT_EQ(read_linked_fourcc(client, kHeap + 0x200), "opeo");
    EXPECT_EQ(read_linked_fourcc(client, kHeap + 0x300), std::nullopt);
}

TEST(ProbeAttach, WithoutClientsTheReportTexts) {
    test::ManualWaitClock clock;
    ProbeContext failing{[]() -> Result<std::vector<GameClient>> { return make_error("Warcraft III.exe is not running"); },
                         &clock, {}, {}};
    // every_game_client passes the finder's error on unchanged but turns an empty list into its
    // own error text; first_game_client gives no client in both cases.
    EXPECT_EQ(every_game_client(failing).error(), "Warcraft III.exe is not running");
    EXPECT_FALSE(first_game_client(failing).has_value());

    ProbeContext empty{[]() -> Result<std::vector<GameClient>> { return std::vector<GameClient>{}; }, &clock, {}, {}};
    EXPECT_EQ(every_game_client(empty).error(), "no Warcraft III client running");
    EXPECT_FALSE(first_game_client(empty).has_value());
}

// Memory that logs its reads and its closing.
class LoggedMemory final : public ProcessMemory {
public:
    // A ProcessMemory over one heap region that logs "read <name>" on every read and "close
    // <name>" when destroyed; log_ is a reference, so the log must outlive every instance.
    LoggedMemory(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {
        image_.add_region(kHeap, 0x1000);
    }
    ~LoggedMemory() override { log_.push_back("close " + name_); }
    ReadOutcome read(std::uint64_t address, std::span<std::uint8_t> out) const override {
        log_.push_back("read " + name_);
        return image_.read(address, out);
    }
    std::vector<platform::RegionInfo> regions() const override { return image_.regions(); }
    bool still_running() const override { return true; }
    // Base and size are zero: this memory reports no module.
    std::uint64_t module_base() const override { return 0; }
    std::uint32_t module_size() const override { return 0; }

private:
    std::string name_;
    std::vector<std::string>& log_;
    test::MemoryImage image_;
};

TEST(ProbeAttach, FirstClientClosesTheOthersBeforeAnyRead) {
    std::vector<std::string> log;
    test::ManualWaitClock clock;
    // Three clients with pids 100 to 102, each owning a LoggedMemory named 1 to 3.
    ProbeContext context{[&]() -> Result<std::vector<GameClient>> {
                             std::vector<GameClient> clients(3);
                             for (int i = 0; i < 3; ++i) {
                                 clients[i].pid = 100 + i;
                                 clients[i].handle = std::make_unique<LoggedMemory>(std::to_string(i + 1), log);
                             }
                             return clients;
                         },
                         &clock, {}, {}};
    {
        std::optional<GameClient> first = first_game_client(context);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->pid, 100u);
        // first_game_client keeps the first client and has already destroyed the other two when it
        // returns, before any read.
        EXPECT_EQ(log, (std::vector<std::string>{"close 2", "close 3"}));
        read_process_u32(*first, kHeap);
    }
    // The kept client's read is logged, and leaving the block closes it last.
    EXPECT_EQ(log, (std::vector<std::string>{"close 2", "close 3", "read 1", "close 1"}));
}

TEST(ProbeTexts, ClientHeaderLineAndStopwatch) {
    GameClient client;
    client.pid = 4242;
    client.module_base = 0x140000000;
    // An empty version prints as "?".
    EXPECT_EQ(client_header_line(client), "pid 4242 base 0x140000000 version ?\n");
    client.version = "1.36.2.21179";
    EXPECT_EQ(client_header_line(client), "pid 4242 base 0x140000000 version 1.36.2.21179\n");

    test::ManualWaitClock clock;
    ProbeStopwatch stopwatch(clock);
    // A fresh stopwatch reports 0ns; a 2000 ms sleep and a 13.5 ms advance both move the stepping
    // clock, adding up to 2.0135 s.
    EXPECT_EQ(stopwatch.elapsed_text(), "0ns");
    clock.sleep_for(std::chrono::milliseconds(2000));
    clock.advance(std::chrono::microseconds(13500));
    EXPECT_EQ(stopwatch.elapsed_text(), "2.0135s");
}

}  // namespace
}  // namespace tarvo
