// The report pieces of the research commands: candidate lines for the owner
// and type id fields, army lines and the small direct reads.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "mem/units/research_pieces.h"
#include "support/memory_image.h"

namespace tarvo {
namespace {

// Returns a zero-filled snapshot of `size` bytes and copies the 4 bytes of `value` in host byte
// order at `offset` only when they fit. Otherwise the snapshot stays all zero: size 0x96 with
// offset 0x94 needs bytes up to 0x98, so nothing is written.
Snapshot snapshot_with(std::size_t size, std::size_t offset, std::uint32_t value) {
    Snapshot bytes(size, 0);
    if (offset + 4 <= size) std::memcpy(bytes.data() + offset, &value, 4);
    return bytes;
}

// The two owner ids {0, 1} make a two-slot lineup. An offset past a snapshot's end, or a snapshot
// too short for 4 bytes at it, adds no value to that offset's line.
TEST(OwnerOffsetCandidates, CountsScoreAndDistinctValues) {
    std::vector<Snapshot> snapshots;
    for (int i = 0; i < 15; ++i) snapshots.push_back(snapshot_with(0x100, 0x94, 1));
    for (int i = 0; i < 15; ++i) snapshots.push_back(snapshot_with(0x100, 0x94, 0));
    for (int i = 0; i < 10; ++i) snapshots.push_back(snapshot_with(0x100, 0x94, 0xFFFFFFFF));
    snapshots.push_back(snapshot_with(0x96, 0x94, 1));  // too short: skipped
    // Offset 0x10: 14 distinct values, colour 1 rarer than the threshold w = 20 / 4 = 5.
    std::vector<Snapshot> spread;
    // Values 100 down to 87 each appear once, so none reaches the threshold of 5.
    for (std::uint32_t i = 0; i < 14; ++i) spread.push_back(snapshot_with(0x20, 0x10, 100 - i));
    for (int i = 0; i < 4; ++i) spread.push_back(snapshot_with(0x20, 0x10, 1));
    spread.push_back(snapshot_with(0x20, 0x10, 0));
    spread.push_back(snapshot_with(0x20, 0x10, 0));
    spread.push_back(snapshot_with(0x20, 0x10, 0));
    spread.push_back(snapshot_with(0x20, 0x10, 0));
    spread.push_back(snapshot_with(0x20, 0x10, 0));

    // 0x1c0 and 0x10000 both lie past every 0x100-byte snapshot, so their lines count nothing.
    // Offsets up to 0x1c0 are padded to a fixed column, while +0x10000 is followed by a single
    // space.
    std::vector<OffsetCandidateLine> lines = format_owner_offset_candidates({0x94, 0x1c0, 0x10000}, snapshots, {0, 1});
    ASSERT_EQ(lines.size(), 3u);
    // 30 of 40 values are owner ids of the two-player lineup: w = 40 / 4 = 10.
    EXPECT_EQ(lines[0], (OffsetCandidateLine{0x94, 2003,
                                             "+0x94   2 of 2 slot(s) carry units, 30/40 in the lineup, 0:15 1:15 "
                                             "4294967295:10"}));
    EXPECT_EQ(lines[1].line, "+0x1c0  0 of 2 slot(s) carry units, 0/0 in the lineup, ");  // beyond every snapshot
    EXPECT_EQ(lines[2], (OffsetCandidateLine{0x10000, 0, "+0x10000 0 of 2 slot(s) carry units, 0/0 in the lineup, "}));

    lines = format_owner_offset_candidates({0x10}, spread, {0, 1});
    // 9/23 counts the 5 zeros and 4 ones among 23 values. Only colour 0 reaches w = 5, hence "1 of
    // 2". The expected text shows twelve value counts, and 97 to 100 do not appear.
    EXPECT_EQ(lines[0], (OffsetCandidateLine{0x10, 1000,
                                             "+0x10   1 of 2 slot(s) carry units, 9/23 in the lineup, 0:5 1:4 87:1 "
                                             "88:1 89:1 90:1 91:1 92:1 93:1 94:1 95:1 96:1"}));
    // Without owner ids the threshold divides by one.
    EXPECT_EQ(format_owner_offset_candidates({0x10}, spread, {})[0].line.substr(0, 55),
              "+0x10   0 of 0 slot(s) carry units, 0/23 in the lineup,");
}

TEST(FourccSamples, TextsInSnapshotOrderUpToTheLimit) {
    const std::uint32_t codes[] = {0x68706561, 0x00000001, 0, 0x6F70656F, 0x31313131, 0x7561636F,
                                   0x65777370, 0x68666F6F, 0x6866726F, 0x68736F72};
    std::vector<Snapshot> snapshots;
    for (std::uint32_t code : codes) snapshots.push_back(snapshot_with(0x80, 0x70, code));
    // 0x70 + 4 = 0x74 is past 0x72, so the third snapshot gives no value.
    snapshots[2].resize(0x72);  // too short
    // 0x00000001 and 0x31313131 are read but yield no text. The last code is left out because of
    // the limit of 6.
    EXPECT_EQ(collect_fourcc_texts_at(snapshots, 0x70, 6),
              (std::vector<std::string>{"hpea", "opeo", "uaco", "ewsp", "hfoo", "hfro"}));
    // UINT64_MAX - 3 + 4 wraps to zero in 64-bit arithmetic, yet no snapshot is expected to match.
    EXPECT_TRUE(collect_fourcc_texts_at(snapshots, UINT64_MAX - 3, 6).empty());

    std::vector<OffsetCandidateLine> lines = format_offset_fourcc_samples({0x70, 0x1c0, 0x10000}, snapshots);
    // The nine readable values are all distinct, including the two that yield no text, while the
    // sample still stops at six.
    EXPECT_EQ(lines[0].line, "+0x70   9 distinct, e.g. hpea opeo uaco ewsp hfoo hfro");
    EXPECT_EQ(lines[1].line, "+0x1c0  0 distinct, e.g. ");
    EXPECT_EQ(lines[2], (OffsetCandidateLine{0x10000, 0, "+0x10000 0 distinct, e.g. "}));
}

TEST(ArmyLines, UnitsCountedHeroesLabelled) {
    PlayerArmy empty;
    empty.color = 2;
    empty.workers = 4;
    PlayerArmy army;
    army.color = 0;
    army.workers = 5;
    // 3 + 0xFFFFFFFE is 1 modulo 2^32, which is the "u1" expected below.
    army.units = {{"hfoo", 3}, {"hkni", 0xFFFFFFFE}};  // the sum wraps
    army.heroes = {{"Hpal", {}, {}, 3, std::nullopt}, {"Hamg", {}, {}, std::nullopt, std::nullopt}};
    // An army without heroes still ends in the space after its unit count. A hero gets "/" and its
    // third field only when that field is set.
    EXPECT_EQ(format_army_summaries({empty, army}), (std::vector<std::string>{"2:w4 u0 ", "0:w5 u1 Hpal/3,Hamg"}));
    EXPECT_EQ(format_hero_labels(army.heroes), (std::vector<std::string>{"Hpal/3", "Hamg"}));
}

TEST(ResearchReads, FlagBytesRecordsAndImageWords) {
    constexpr std::uint64_t kHeap = 0x10000000;
    auto image = std::make_unique<test::MemoryImage>();
    image->add_region(kHeap, 0x1000);
    // The module mapping lets read_image_words take offsets from 0x140000000 rather than absolute
    // addresses.
    image->add_region(0x140000000, 0x1000, test::RegionKind::image).set_module(0x140000000, 0x1000);
    image->write_u32(kHeap + 0x100 + 88, 0x103);
    image->write_u32(kHeap + 0x100 + 96, 7);
    image->fail_read(kHeap + 0x400 + 88);
    image->write_u32(kHeap + 0x400 + 96, 0x102);
    image->write_u32(0x140000000 + 0x10, 0xCAFE);
    image->limit_read(kHeap + 0x200, 100);
    image->fail_read(kHeap + 0x300);
    GameClient client = test::image_client(std::move(image));

    // Three addresses with a limit of 2 give two lines. The expected 3 and 2 are the low bytes of
    // 0x103 and 0x102, and 255 stands where the read at +88 fails.
    EXPECT_EQ(format_object_flag_bytes(client, {kHeap + 0x100, kHeap + 0x400, kHeap + 0x100}, 2),
              (std::vector<std::string>{"3/7", "255/2"}));

    auto records = snapshot_objects(client, {kHeap + 0x200, kHeap + 0x300, kHeap + 0xf00, 0x50});
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0]->size(), 100u);   // the read reports 100 bytes
    EXPECT_FALSE(records[1].has_value());  // a failed read, whatever it copied
    // From 0xf00 to the region's end at 0x1000 is 0x100 = 256 bytes.
    EXPECT_EQ(records[2]->size(), 256u);   // up to the region's end
    EXPECT_FALSE(records[3].has_value());

    // Offset 0x1000 is the module's end, and UINT64_MAX is past any region, so both give nullopt.
    EXPECT_EQ(read_image_words(client, {0x10, 0x1000, UINT64_MAX}),
              (std::vector<std::optional<std::uint32_t>>{0xCAFE, std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace tarvo
