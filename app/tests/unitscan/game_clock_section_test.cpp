// --unitscan section 6: the image words that keep match time, sampled on the
// stepping clock while its hook moves them.
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mem/mod/process_read.h"
#include "mem/unitscan/unit_walk.h"
#include "support/manual_wait_clock.h"
#include "support/memory_image.h"

namespace tarvo {
namespace {

// Module base of the image region; every word's rva is an offset from it.
constexpr std::uint64_t kBase = 0x140000000;

// A word of the image and what it gains while the probe sleeps, per sleep.
struct MovingWord {
    std::uint32_t rva;
    std::uint32_t start;
    // gains[k] is added on the probe's k-th sleep; at() throws if the probe sleeps more often than
    // there are gains.
    std::vector<std::uint32_t> gains;
};

// Builds a module-backed image, lets each sleep add every word's next gain, and runs the clock
// search for a one-player lineup. It then checks that the probe slept exactly twice: 2000 ms to
// sample, then 1500 ms to confirm.
std::string clock_section(std::uint32_t image_size, const std::vector<MovingWord>& words) {
    test::MemoryImage image;
    image.add_region(kBase, image_size, test::RegionKind::image).set_module(kBase, image_size);
    for (const MovingWord& word : words) image.write_u32(kBase + word.rva, word.start);
    test::ManualWaitClock clock;
    std::size_t sleeps = 0;
    clock.on_sleep([&](std::chrono::milliseconds) {
        for (const MovingWord& word : words) {
            // Each sleep reads the current value back before adding the gain, so the words move
            // between the probe's reads.
            std::uint32_t value = *read_process_u32(image, kBase + word.rva);
            image.write_u32(kBase + word.rva, value + word.gains.at(sleeps));
        }
        ++sleeps;
    });
    ProbeContext context{{}, &clock, {}, {}};
    GameClient client = test::image_client_view(image, 3);
    std::vector<MemPlayer> lineup(1);
    UnitWalk walk(context, client, lineup, 0);
    std::string report;
    find_game_clock_word(report, walk);
    EXPECT_EQ(clock.sleeps(), (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(2000),
                                                                       std::chrono::milliseconds(1500)}));
    return report;
}

const std::string kNotes =
    "note    : whether it stops on pause is not tested here; pause the game and\n"
    "note    : run again \xE2\x80\x94 the clock must hold still, a frame counter will not\n";

TEST(UnitScanGameClock, WordsThatRiseWithTheClockClosestFirst) {
    // A word passes the sample if it rose by 1000 to 4000 ms, both ends included, and stays within
    // three hours; 10799000 + 1800 does not. 0x20000 fails to confirm because 700 is under 750.
    // That leaves four sampled and three confirmed, listed by distance from 1500: 0, 10, then 30.
    // For the exact word, 750821 + 2000 + 1500 = 754321 ms, shown as 12:34.
    std::string report = clock_section(0x30000, {
                                                    {0x1000, 61000, {2000, 1530}},    // confirmed, 30 off
                                                    {0x1004, 750821, {2000, 1500}},   // exact: 754321 ms at the end
                                                    {0x1008, 5000, {6000, 1500}},     // rose too fast
                                                    {0x100c, 61000, {900, 1500}},     // rose too slowly
                                                    {0x1010, 10799000, {1800, 1500}}, // beyond three hours
                                                    {0x20000, 1000, {1500, 700}},     // 700 is below 1500 / 2
                                                    {0x2fffc, 9000, {4000, 1490}},    // the last word, 10 off
                                                });
    EXPECT_EQ(report,
              "\n6. game clock\n"
              "image   : 0x140000000..0x140030000, 0 MB in 3 chunk(s)\n"
              "sample  : 0 MB readable, 2000 ms apart, 4 word(s) advanced by 1000..4000\n"
              "confirm : 3 of them advanced again over 1500 ms\n"
              "          rva 0x00001004  754321 ms (12:34)  +1500 ms\n"
              "          rva 0x0002fffc  14490 ms (00:14)  +1490 ms\n"
              "          rva 0x00001000  64530 ms (01:04)  +1530 ms\n" +
                  kNotes);
}

TEST(UnitScanGameClock, ImageSizeChunksAndTheCapOfTwelveLines) {
    // 25690112 bytes is 24.5 MiB, so the MB figure rounds down to 24. The image splits into 392
    // chunks of 64 KiB, just as 0x30000 gives 3.
    std::string report = clock_section(25690112, {});
    EXPECT_EQ(report,
              "\n6. game clock\n"
              "image   : 0x140000000..0x141880000, 24 MB in 392 chunk(s)\n"
              "sample  : 24 MB readable, 2000 ms apart, 0 word(s) advanced by 1000..4000\n"
              "confirm : 0 of them advanced again over 1500 ms\n"
              "          none \xE2\x80\x94 no word in the image keeps match time this way\n" +
                  kNotes);

    std::vector<MovingWord> words;
    // Fourteen words are confirmed, with rises from 1500 to 1513. Only the twelve closest to 1500,
    // i = 0 to 11, are listed.
    for (std::uint32_t i = 0; i < 14; ++i) words.push_back({0x100 + 4 * i, 1000, {2000, 1500 + i}});
    report = clock_section(0x10000, words);
    EXPECT_NE(report.find("confirm : 14 of them advanced again over 1500 ms\n"), std::string::npos);
    EXPECT_NE(report.find("  rva 0x0000012c  "), std::string::npos);  // rise 1511: the 12th closest
    EXPECT_EQ(report.find("  rva 0x00000130  "), std::string::npos);  // rise 1512: not listed
}

}  // namespace
}  // namespace tarvo
