// Codes, duration texts and the field searches over snapshots.
#include <gtest/gtest.h>

#include "mem/units/elapsed_text.h"
#include "mem/units/game_codes.h"
#include "mem/units/layout_search.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;

TEST(GameCodes, FourccTextNeedsALetterFirstThenLettersOrDigits) {
    EXPECT_EQ(fourcc_text(0x68706561), "hpea");
    EXPECT_EQ(fourcc_text(0x48303031), "H001");
    EXPECT_EQ(fourcc_text(0x31323334), std::nullopt);  // "1234"
    EXPECT_EQ(fourcc_text(0x68702D61), std::nullopt);  // "hp-a"
    EXPECT_EQ(fourcc_text(0), std::nullopt);
    EXPECT_EQ(fourcc_text(0xE9706561), std::nullopt);
    EXPECT_TRUE(is_skill_code("AHhb"));
    EXPECT_FALSE(is_skill_code("AIde"));
    EXPECT_FALSE(is_skill_code("Aatk"));
    EXPECT_TRUE(is_hero_code("Hpal"));
    EXPECT_FALSE(is_hero_code("hfoo"));
}

TEST(ElapsedText, LargestUnitWithoutTrailingZeros) {
    EXPECT_EQ(elapsed_text(1500ms), "1.5s");
    EXPECT_EQ(elapsed_text(2s), "2s");
    EXPECT_EQ(elapsed_text(1000000001ns), "1.000000001s");
    EXPECT_EQ(elapsed_text(12250us), "12.25ms");
    EXPECT_EQ(elapsed_text(3001ns), "3.001µs");
    EXPECT_EQ(elapsed_text(999ns), "999ns");
    EXPECT_EQ(elapsed_text(0ns), "0ns");
}

// Snapshots of 64 bytes with the given u32 values at the given offsets.
Snapshot snapshot(std::initializer_list<std::pair<std::size_t, std::uint32_t>> fields, std::size_t size = 64) {
    Snapshot bytes(size, 0);
    for (auto [offset, value] : fields) {
        for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return bytes;
}

TEST(LayoutSearch, DistinctValuesCountOnlyLongEnoughSnapshots) {
    std::vector<Snapshot> snapshots = {snapshot({{8, 1}}), snapshot({{8, 2}}), snapshot({{8, 1}}), Snapshot(10, 0)};
    EXPECT_EQ(count_distinct_u32_at(snapshots, 8), 2u);
    EXPECT_EQ(count_distinct_u32_at(snapshots, 0), 1u);
    EXPECT_EQ(count_distinct_u32_at(snapshots, 64), 0u);
}

TEST(LayoutSearch, OwnerFieldNeedsNinetyPercentLineupOrNeutralValues) {
    const std::vector<std::uint32_t> colors = {0, 3};
    std::vector<Snapshot> snapshots;
    for (int i = 0; i < 9; ++i) snapshots.push_back(snapshot({{4, i % 2 ? 3u : 25u}, {12, i % 2 ? 3u : 0x80000000u}}));
    snapshots.push_back(snapshot({{4, 40}, {12, 0}}));  // one value in ten is something else
    EXPECT_EQ(test_owner_offset(snapshots, colors, 4), (OwnerFieldTest{1, 9, 4}));
    // The low 31 bits count: 0x80000000 matches colour 0.
    EXPECT_EQ(test_owner_offset(snapshots, colors, 12), (OwnerFieldTest{2, 10, 12}));
    EXPECT_EQ(find_owner_field_offset(std::vector<std::size_t>{0, 4, 12}, snapshots, colors)->offset, 4u);
    // The best offset has the most colours present.
    EXPECT_EQ(find_owner_offset(snapshots, colors), 12u);

    snapshots.push_back(snapshot({{4, 41}}));  // now two in eleven
    EXPECT_EQ(test_owner_offset(snapshots, colors, 4), std::nullopt);
    // One distinct value is no owner field.
    EXPECT_EQ(test_owner_offset({snapshot({}), snapshot({})}, colors, 0), std::nullopt);
}

TEST(LayoutSearch, TypeIdAt112IsPreferredWhenItVaries) {
    auto unit = [](std::uint32_t at_112, std::uint32_t at_16) { return snapshot({{112, at_112}, {16, at_16}}, 128); };
    const std::uint32_t hpea = 0x68706561, hfoo = 0x68666F6F;
    EXPECT_EQ(find_type_id_offset({unit(hpea, hfoo), unit(hfoo, hpea)}), 112u);
    EXPECT_EQ(find_type_id_offset({unit(hpea, hfoo), unit(hpea, hpea)}), 16u);
    EXPECT_EQ(find_type_id_offset({unit(hpea, hpea), unit(hpea, hpea)}), std::nullopt);
}

TEST(LayoutSearch, PlayerIndexTakesOneSmallValuePerOwnerNotACopyOfIt) {
    const std::vector<std::uint32_t> colors = {0, 1};
    auto unit = [](std::uint32_t owner, std::uint32_t at_8, std::uint32_t at_16, std::uint32_t at_20) {
        return snapshot({{0, owner}, {8, at_8}, {16, at_16}, {20, at_20}});
    };
    // +8 copies the owner; +16 differs from it; +20 is the same for both owners.
    std::vector<Snapshot> snapshots = {unit(0, 0, 1, 7), unit(1, 1, 0, 7), unit(0, 0, 1, 7), unit(1, 1, 0, 7)};
    EXPECT_EQ(find_player_index_offset(snapshots, colors, 0), 16u);

    // Ten units of red with one stray value still pass at 90 %; values above 32 never do.
    std::vector<Snapshot> noisy;
    for (int i = 0; i < 9; ++i) noisy.push_back(unit(0, 0, 5, 40));
    noisy.push_back(unit(0, 0, 6, 40));
    noisy.push_back(unit(1, 1, 2, 41));
    EXPECT_EQ(find_player_index_offset(noisy, colors, 0), 16u);
    // A single owner group has no player index.
    EXPECT_EQ(find_player_index_offset({unit(0, 0, 1, 7), unit(24, 0, 2, 7)}, colors, 0), std::nullopt);
}

TEST(LayoutSearch, IllusionFlagIsTheFirstBit30DifferenceInEveryPair) {
    Snapshot real = snapshot({{8, 0x10}, {20, 0x40000000}});
    Snapshot illusion = snapshot({{8, 0x40000010}, {20, 0}});
    Snapshot other_real = snapshot({{8, 0x10}, {20, 0}});
    EXPECT_EQ(find_illusion_flag_offset({{&real, &illusion}}), 8u);
    // Every pair must differ at the offset: the second pair rules out +8.
    EXPECT_EQ(find_illusion_flag_offset({{&real, &illusion}, {&real, &other_real}}), 20u);
    EXPECT_EQ(find_illusion_flag_offset({{&other_real, &other_real}}), std::nullopt);
}

}  // namespace
}  // namespace tarvo
