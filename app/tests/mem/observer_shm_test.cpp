/*
 * Checks read_observer_shm against blocks built by ObserverShmWriter: which header fields and
 * slots it copies, how it decodes names, and what it logs through ShmDiagnostics. Each test builds
 * its own writer and a diagnostics object that writes into an ostringstream, reads through the
 * writer's name, and compares the returned ShmSnapshot or the logged lines. The diagnostics object
 * keeps state between calls. A failure line is written only when its text differs from the last
 * one, and a successful read clears that memory. The first and the twenty-first mapping in a row
 * each add two lines showing the block start.
 */
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "mem/mod/observer_shm.h"
#include "support/observer_shm_writer.h"
#include "support/text_lines.h"

namespace tarvo {
namespace {

using test::ObserverShmWriter;

// A block that reads as a running match; its names also keep the reader's
// search for non-zero bytes short.
void write_match(ObserverShmWriter& writer) {
    // The values become header_word, in_game, clock_ms and active_players, in that order, as the
    // first test checks field by field.
    writer.set_header(0x01020304, true, 123456, 2);
    writer.set_game_name("Local Game (Grubby)");
    writer.set_map_name("Maps/W3Champions/Concealed Hill.w3x");
}

TEST(ObserverShm, ReadsTheHeaderAndTheUsedSlots) {
    ObserverShmWriter writer;
    write_match(writer);
    writer.set_slot(0, "Grubby", 2, 3);
    writer.set_slot(5, "Happy", 3, 1);
    writer.set_slot(7, "Ghost", 1, 0);  // free slot: skipped whatever its name
    writer.set_slot(9, "", 1, 1);       // no name: skipped
    std::ostringstream log;
    ShmDiagnostics diagnostics(log);

    ShmSnapshot snapshot = read_observer_shm(writer.name(), diagnostics);
    EXPECT_EQ(snapshot.game_name, "Local Game (Grubby)");
    EXPECT_EQ(snapshot.map_name, "Maps/W3Champions/Concealed Hill.w3x");
    EXPECT_EQ(snapshot.header_word, 0x01020304u);
    EXPECT_EQ(snapshot.clock_ms, 123456u);
    EXPECT_EQ(snapshot.active_players, 2u);
    EXPECT_TRUE(snapshot.in_game);
    // Only slots 0 and 5 are kept, in slot order: a third value of 0 makes slot 7 free, and slot 9
    // has an empty name.
    EXPECT_EQ(snapshot.slots, (std::vector<ShmSlot>{{"Grubby", 2, 3}, {"Happy", 3, 1}}));
}

TEST(ObserverShm, NamesAreUtf8WhenValidElseLatin1) {
    ObserverShmWriter writer;
    write_match(writer);
    // The 256-byte game name and the 36-byte slot name fill their fields with no terminator, so
    // the reader must stop at the field end.
    writer.set_game_name(std::string(256, 'G'));  // no zero byte: all 256
    writer.set_slot(0, "Ren\xE9", 1, 1);                       // Latin-1
    writer.set_slot(1, "\xC5\x81ukasz", 2, 1);                 // UTF-8 Polish
    writer.set_slot(2, "\xEC\x86\x8C\xEB\x85\x80", 3, 1);      // UTF-8 Korean
    writer.set_slot(3, std::string(36, 'n'), 4, 1);            // no zero byte: all 36
    std::ostringstream log;
    ShmDiagnostics diagnostics(log);
    ShmSnapshot snapshot = read_observer_shm(writer.name(), diagnostics);
    EXPECT_EQ(snapshot.game_name, std::string(256, 'G'));
    ASSERT_EQ(snapshot.slots.size(), 4u);
    // A lone 0xE9 is not valid UTF-8, so the name is read as Latin-1 and re-encoded, and the byte
    // becomes the pair C3 A9.
    EXPECT_EQ(snapshot.slots[0].name, "Ren\xC3\xA9");
    EXPECT_EQ(snapshot.slots[1].name, "\xC5\x81ukasz");
    EXPECT_EQ(snapshot.slots[2].name, "\xEC\x86\x8C\xEB\x85\x80");
    EXPECT_EQ(snapshot.slots[3].name, std::string(36, 'n'));
}

TEST(ObserverShm, MissingBlockGivesTheEmptySnapshotAndOneLinePerChange) {
    std::ostringstream log;
    ShmDiagnostics diagnostics(log);
    const std::string missing_line =
        "shm: OpenFileMappingW failed, GetLastError=2 (2=not found: WC3 nie jest w meczu; 5=access denied: "
        "WC3/tarvo maja rozne uprawnienia, np. jedno jako admin)";
    // Three failed opens with the same error give one log line in total, and each returns the
    // default snapshot.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read_observer_shm("tarvo-test-no-such-block", diagnostics), ShmSnapshot{});
    }
    EXPECT_EQ(test::text_lines(log.str()), std::vector<std::string>{missing_line});

    // A block too short for the layout is refused without reading past it.
    ObserverShmWriter small(4096);
    EXPECT_EQ(read_observer_shm(small.name(), diagnostics), ShmSnapshot{});
    EXPECT_EQ(read_observer_shm(small.name(), diagnostics), ShmSnapshot{});
    // Back to the missing block: the text changed, so it is written again.
    read_observer_shm("tarvo-test-no-such-block", diagnostics);
    // The error text alternated, so the missing-block line is logged again after the size line.
    EXPECT_EQ(test::text_lines(log.str()),
              (std::vector<std::string>{missing_line, "shm: mapping holds 4096 bytes, the block needs 179669190",
                                        missing_line}));
}

TEST(ObserverShm, ASuccessfulReadResetsTheFailureLine) {
    ObserverShmWriter writer;
    write_match(writer);
    std::ostringstream log;
    ShmDiagnostics diagnostics(log);
    read_observer_shm("tarvo-test-no-such-block", diagnostics);
    read_observer_shm(writer.name(), diagnostics);
    read_observer_shm("tarvo-test-no-such-block", diagnostics);
    std::vector<std::string> lines = test::text_lines(log.str());
    // One failure line, the two block-start lines of the successful mapping, then the failure line
    // again, because the success cleared the remembered text.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], lines[3]);
}

TEST(ObserverShm, EveryTwentiethMappingPrintsTheBlockStart) {
    ObserverShmWriter writer;
    write_match(writer);
    std::ostringstream log;
    ShmDiagnostics diagnostics(log);
    std::vector<std::size_t> lines_after;
    // Records the total line count after each of 21 reads, so the calls that logged something can
    // be picked out.
    for (int call = 1; call <= 21; ++call) {
        read_observer_shm(writer.name(), diagnostics);
        lines_after.push_back(test::text_lines(log.str()).size());
    }
    // The first mapping adds two lines, the next nineteen add none, and the twenty-first adds two
    // more.
    EXPECT_EQ(lines_after[0], 2u);
    EXPECT_EQ(lines_after[19], 2u);
    EXPECT_EQ(lines_after[20], 4u);
    std::vector<std::string> lines = test::text_lines(log.str());
    // The expected bytes follow from the header and game name that write_match stores.
    EXPECT_EQ(lines[0],
              "shm: mapping opened ok, first 32 bytes = [04, 03, 02, 01, 00, 00, 00, 00, 01, 40, e2, 01, 00, 02, "
              "4c, 6f, 63, 61, 6c, 20, 47, 61, 6d, 65, 20, 28, 47, 72, 75, 62, 62, 79]");
    EXPECT_EQ(lines[1],
              "shm: first non-zero bytes past offset 4 (index, value): [(08, 01), (09, 40), (0a, e2), (0b, 01), "
              "(0d, 02), (0e, 4c), (0f, 6f), (10, 63), (11, 61), (12, 6c), (13, 20), (14, 47), (15, 61), (16, 6d), "
              "(17, 65), (18, 20)]");
}

TEST(ObserverShm, NonZeroListStopsAtTheEndOfTheBlock) {
    // An object larger than the block: bytes past the block are not the game's.
    ObserverShmWriter writer(kShmBlockSize + 4096);
    writer.bytes()[3] = 9;  // before offset 4: not listed
    writer.bytes()[4] = 0xff;
    writer.bytes()[0x2ab] = 7;
    writer.bytes()[kShmBlockSize - 1] = 1;
    writer.bytes()[kShmBlockSize] = 2;
    std::ostringstream log;
    ShmDiagnostics diagnostics(log);
    read_observer_shm(writer.name(), diagnostics);
    std::vector<std::string> lines = test::text_lines(log.str());
    ASSERT_EQ(lines.size(), 2u);
    // Offset 3 is left out because listing starts at offset 4, and the byte at kShmBlockSize is
    // left out because it lies past the block; the last entry is kShmBlockSize minus one.
    EXPECT_EQ(lines[1], "shm: first non-zero bytes past offset 4 (index, value): [(04, ff), (2ab, 07), (ab588c5, 01)]");

    // An empty span still gives the prefix and empty brackets.
    EXPECT_EQ(shm_first_non_zero_line({}), "shm: first non-zero bytes past offset 4 (index, value): []");
}

}  // namespace
}  // namespace tarvo
