// --modesnap and --modediff over an image whose bytes change while the probe
// sleeps (the stepping clock's hook), and over the fake game.
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/file_read.h"
#include "mem/unitscan/mode_probes.h"
#include "platform/file_write.h"
#include "support/fake_game.h"
#include "support/manual_wait_clock.h"
#include "support/memory_image.h"
#include "support/mode_scenario.h"
#include "support/own_clients.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;

// The image is this size in bytes from kBase, so rvas run from 0 to kSize - 1; kSize itself lies
// past the end.
constexpr std::uint64_t kBase = 0x140000000;
constexpr std::uint32_t kSize = 0x38000;  // three 64 KiB chunks and a shorter last one

// A game image the test changes, probed on the stepping clock.
struct ImageWorld {
    test::MemoryImage image;
    test::ManualWaitClock clock;
    // Counts how often the context's finder runs; each run hands out a fresh view (pid 77) of the
    // same image.
    int finds = 0;

    // The region and the module both span kBase to kBase + kSize, so every offset put() writes is
    // an rva the probes read, and anything not put reads as zero.
    ImageWorld() {
        image.add_region(kBase, kSize, test::RegionKind::image);
        image.set_module(kBase, kSize);
    }
    void put(std::uint32_t offset, std::uint8_t value) { image.write(kBase + offset, std::span(&value, 1)); }
    // The finder yields one client viewing this image; the clock is the stepping clock, so a
    // probe's sleep runs the on_sleep hook instead of waiting. The last two members stay empty.
    ProbeContext context() {
        return {[this]() -> Result<std::vector<GameClient>> {
                    ++finds;
                    std::vector<GameClient> clients;
                    clients.push_back(test::image_client_view(image, 77));
                    return clients;
                },
                &clock, {}, {}};
    }
};

// Reads at most 1 GiB; a failed read yields a marker text that no expected content matches, so the
// comparison fails rather than throwing.
std::string file_text(const std::string& path) {
    Result<std::string> bytes = read_file_bytes(path, 1 << 30);
    return bytes ? *bytes : "(unreadable)";
}

// Produces the same bytes the probes write, as a string so it compares directly with file_text.
std::string encoded(const std::vector<ModeByte>& bytes) {
    std::vector<std::uint8_t> file = encode_mode_bytes(bytes);
    return {file.begin(), file.end()};
}

void write_text(const std::string& path, const std::string& text) {
    ASSERT_TRUE(write_whole_file(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
}

// Only bytes that read small and nonzero on both reads, 2 s apart, are kept: 1 to 4 count, 5 does
// not, and an all-zero image yields none. Here 0x20 moves, 0x10010's chunk fails on the second
// read and 0x20005's on the first, leaving 0x10, 0x11 and 0x37fff.
TEST(ModeSnapshot, RecordsTheSmallBytesThatHoldStill) {
    ImageWorld world;
    world.put(0x10, 1);
    world.put(0x11, 4);
    world.put(0x12, 5);      // never a candidate
    world.put(0x20, 1);      // moves to 2 while the probe waits
    world.put(0x10010, 4);   // its chunk turns unreadable
    world.put(0x20005, 3);   // its chunk never reads
    world.put(0x37fff, 2);   // the last byte of the shorter last chunk
    // The third chunk, at rva 0x20000, fails before the probe first reads.
    world.image.fail_read(kBase + 0x20000);
    world.clock.on_sleep([&](std::chrono::milliseconds) {
        world.put(0x20, 2);
        // Runs during the single sleep, between the two reads, so the second chunk reads on the
        // first pass only.
        world.image.fail_read(kBase + 0x10000);
    });
    test::TempDir dir;
    const std::string path = dir.file("menu.bin");
    // The 100 bytes must be gone afterwards: the file ends up exactly 15 bytes long, so it is
    // truncated, not overwritten in place.
    write_text(path, std::string(100, 'x'));  // replaced

    EXPECT_EQ(cli_modesnap(world.context(), path),
              fmt::format("3 steady small byte(s) in 2s, 0 KB written to {}\n"
                          "now switch the client to the other mode and run --modediff {}\n",
                          path, path));
    // Three five-byte records, each the rva as a little-endian u32 followed by the value, for
    // 0x10, 0x11 and 0x37fff in rva order; 15 bytes round down to 0 KB in the report.
    EXPECT_EQ(file_text(path), std::string("\x10\0\0\0\x01" "\x11\0\0\0\x04" "\xff\x7f\x03\0\x02", 15));
    // One 2000 ms sleep in all: the snapshot reads twice with a single wait.
    EXPECT_EQ(world.clock.sleeps(), std::vector<std::chrono::milliseconds>{2000ms});
}

TEST(ModeSnapshot, KilobytesAreWholeAndAnEmptyResultWritesAnEmptyFile) {
    ImageWorld world;
    // 4096 bytes from rva 0x100 cycling 1, 2, 3, 4, all steady and small.
    for (std::uint32_t offset = 0; offset < 0x1000; ++offset) world.put(0x100 + offset, 1 + offset % 4);
    test::TempDir dir;
    std::string report = cli_modesnap(world.context(), dir.file("a.bin"));
    // 4096 records of 5 bytes are 20480 bytes, exactly 20 KB; the report counts whole kilobytes.
    EXPECT_EQ(report.substr(0, report.find('\n')), "4096 steady small byte(s) in 2s, 20 KB written to " + dir.file("a.bin"));
    EXPECT_EQ(file_text(dir.file("a.bin")).size(), 20480u);

    // An image left all zero has no candidates; the file is still written, empty.
    ImageWorld quiet;
    EXPECT_EQ(cli_modesnap(quiet.context(), dir.file("b.bin")).substr(0, 38),
              "0 steady small byte(s) in 2s, 0 KB wri");
    EXPECT_EQ(file_text(dir.file("b.bin")), "");
}

TEST(ModeProbes, FailuresAndMissingClients) {
    ImageWorld world;
    test::TempDir dir;
    // The system's error text follows the path: neither a directory nor a path whose parent is
    // missing can be opened for writing.
    EXPECT_EQ(cli_modesnap(world.context(), dir.path()), fmt::format("could not write {}: Is a directory\n", dir.path()));
    EXPECT_EQ(cli_modesnap(world.context(), dir.file("no/such.bin")),
              fmt::format("could not write {}: No such file or directory\n", dir.file("no/such.bin")));

    // The recorded file is read first: a missing file ends the diff before any sleep.
    const std::size_t sleeps_before = world.clock.sleeps().size();
    EXPECT_EQ(cli_modediff(world.context(), dir.file("missing.bin")), fmt::format("could not read {}\n", dir.file("missing.bin")));
    EXPECT_EQ(world.clock.sleeps().size(), sleeps_before);

    test::ManualWaitClock clock;
    // The finder's own message is not shown; any failure gives the fixed no-client text, and
    // neither probe sleeps.
    ProbeContext none{[]() -> Result<std::vector<GameClient>> { return make_error("Warcraft III.exe is not running"); },
                      &clock, {}, {}};
    EXPECT_EQ(cli_modesnap(none, dir.file("x.bin")), "no Warcraft III client running\n");
    EXPECT_EQ(cli_modediff(none, dir.file("missing.bin")), "no Warcraft III client running\n");
    EXPECT_TRUE(clock.sleeps().empty());
}

TEST(ModeDifference, CountsMovingBytesAndListsTheChangedOnesFlipsFirst) {
    ImageWorld world;
    world.put(0x100, 0);   // recorded 1: a flip
    world.put(0x200, 2);   // recorded 3
    world.put(0x300, 1);   // recorded 0: a flip
    world.put(0x400, 2);   // recorded 2: unchanged
    world.put(0x500, 1);   // moves while the probe waits
    // The chunk at 0x10000 fails, so the record at 0x10010 is neither moving nor changed and only
    // shows in the recorded count of 6.
    world.image.fail_read(kBase + 0x10000);
    world.clock.on_sleep([&](std::chrono::milliseconds) { world.put(0x500, 9); });
    test::TempDir dir;
    write_text(dir.file("m.bin"), encoded({{0x100, 1}, {0x200, 3}, {0x300, 0}, {0x400, 2}, {0x500, 1}, {0x10010, 4}}));

    // Changes between 0 and 1 are listed first (0x100, 0x300), then the rest (0x200); 0x400 kept
    // its recorded value and is not listed.
    EXPECT_EQ(cli_modediff(world.context(), dir.file("m.bin")),
              "recorded 6 byte(s); 1 are moving now, 3 held still and changed (2s)\n"
              "  rva 0x00000100  1 -> 0\n"
              "  rva 0x00000300  0 -> 1\n"
              "  rva 0x00000200  3 -> 2\n");
    EXPECT_EQ(world.clock.sleeps(), std::vector<std::chrono::milliseconds>{2000ms});
}

TEST(ModeDifference, FortyChangesAreListedAndTheRestCounted) {
    // 40 and 41 bracket the cut: 40 changes are all listed with no trailer, while 41 and 45 list
    // the first 40 and count the rest.
    for (std::uint32_t changes : {40u, 41u, 45u}) {
        ImageWorld world;
        std::vector<ModeByte> recorded;
        // The image holds zero there, so each recorded 3 reads back as 0 and counts as held still
        // and changed.
        for (std::uint32_t i = 0; i < changes; ++i) recorded.push_back({0x1000 + i, 3});  // all now 0
        test::TempDir dir;
        write_text(dir.file("m.bin"), encoded(recorded));
        std::string report = cli_modediff(world.context(), dir.file("m.bin"));
        std::string expected =
            fmt::format("recorded {} byte(s); 0 are moving now, {} held still and changed (2s)\n", changes, changes);
        for (std::uint32_t i = 0; i < 40; ++i) expected += fmt::format("  rva 0x{:08x}  3 -> 0\n", 0x1000 + i);
        if (changes > 40) expected += fmt::format("  \xE2\x80\xA6 and {} more\n", changes - 40);
        EXPECT_EQ(report, expected) << changes;
    }
}

TEST(ModeDifference, WholeRecordsOnlyAndOffsetsOutOfOrder) {
    ImageWorld world;
    world.put(0x10, 2);
    world.put(0x20, 2);
    test::TempDir dir;
    // Two records are 10 bytes; the two stray bytes make 12 and are ignored. 0x10 still reads 2,
    // while 0x20 went from 1 to 2: one change.
    write_text(dir.file("twelve.bin"), encoded({{0x10, 2}, {0x20, 1}}) + "ab");
    EXPECT_EQ(cli_modediff(world.context(), dir.file("twelve.bin")),
              "recorded 2 byte(s); 0 are moving now, 1 held still and changed (2s)\n  rva 0x00000020  1 -> 2\n");

    // A file with no records still gives the 2 s run and a line of zero counts, with no list.
    write_text(dir.file("empty.bin"), "");
    EXPECT_EQ(cli_modediff(world.context(), dir.file("empty.bin")),
              "recorded 0 byte(s); 0 are moving now, 0 held still and changed (2s)\n");

    // A lower offset after one in a later chunk stays absent; within one chunk it reads.
    GameClient client = test::image_client_view(world.image);
    // Reads go chunk by chunk in the given order: 0x15 follows 0x20 in the same first chunk and
    // reads, 0x10005 moves on to the second chunk, so 0x12 then lies in an earlier chunk and is
    // absent; kSize - 1 is the last byte, kSize is past the image.
    std::vector<std::optional<std::uint8_t>> expected = {2, 2, 0, 0, std::nullopt, 0, std::nullopt};
    EXPECT_EQ(sample_bytes_at_rvas(client, {0x10, 0x20, 0x15, 0x10005, 0x12, kSize - 1, kSize}), expected);
}

TEST(ModeFile, RecordsAreFiveLittleEndianBytes) {
    // 0x04030201 is written low byte first, then its value byte; the second record is rva 0xA0
    // with value 1.
    EXPECT_EQ(encoded({{0x04030201, 4}, {0xA0, 1}}), std::string("\x01\x02\x03\x04\x04\xa0\0\0\0\x01", 10));
    // Eleven bytes give two records; the trailing byte is dropped.
    EXPECT_EQ(decode_mode_bytes(std::string("\x01\x02\x03\x04\x04\xa0\0\0\0\x01\x07", 11)),
              (std::vector<ModeByte>{{0x04030201, 4}, {0xA0, 1}}));
    // Four bytes fall short of one record, so nothing decodes.
    EXPECT_TRUE(decode_mode_bytes("abcd").empty());
}

// The fake game's image holds the mode scenario; the clock's hook moves its
// moving byte whenever a probe sleeps.
TEST(ModeProbes, SnapshotAndDifferenceAgainstTheFakeGame) {
    test::FakeGame game(test::mode_scenario_options());
    test::ModeScenario scenario(game);
    test::ManualWaitClock clock;
    // Each probe sleep advances the scenario, so its moving byte changes between the two reads of
    // either probe.
    clock.on_sleep([&](std::chrono::milliseconds) { scenario.tick(); });
    ProbeContext context{test::find_own_clients, &clock, {}, {}};
    test::TempDir dir;
    const std::string path = dir.file("menu.bin");

    std::vector<ModeByte> expected_bytes = scenario.expected_snapshot();
    std::string report = cli_modesnap(context, path);
    EXPECT_EQ(report, fmt::format("{} steady small byte(s) in 2s, {} KB written to {}\n"
                                  "now switch the client to the other mode and run --modediff {}\n",
                                  expected_bytes.size(), expected_bytes.size() * 5 / 1024, path, path));
    EXPECT_EQ(file_text(path), encoded(expected_bytes));

    // Changes the scenario's mode bytes between the snapshot and the diff.
    scenario.switch_mode();
    EXPECT_EQ(cli_modediff(context, path), scenario.expected_difference(expected_bytes.size()));
}

}  // namespace
}  // namespace tarvo
