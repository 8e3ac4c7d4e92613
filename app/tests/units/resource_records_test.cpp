// The resource records a full economy scan found, remembered between full
// reads: the values they give against those of a fresh full scan of the same
// memory, and what makes the reader scan all memory again.
#include <array>
#include <chrono>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "mem/units/resource_records.h"
#include "reader_fixture.h"
#include "support/army_scenarios.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using test::army_of;
using test::ImageReader;

// Regions of their own above the world's heap, for records made later.
constexpr std::uint64_t kExtraBase = 0x30000000;
constexpr std::uint64_t kMovedBase = 0x38000000;
constexpr std::uint64_t kRegionBytes = 0x1000;
constexpr std::uint64_t kRecordAt = 0x100;
constexpr std::size_t kRecordBytes = 256;
constexpr std::size_t kMarkerOffset = 32;
constexpr std::size_t kKindOffset = 132;
constexpr std::size_t kValueOffset = 216;

// The armies a full scan of the same memory gives at this moment: the state
// without its remembered records and past the army cache.
std::vector<PlayerArmy> full_scan_armies(const ImageReader& reader) {
    UnitReaderState fresh = reader.state;
    fresh.resources.reset();
    fresh.last_read_time.reset();
    fresh.log = [](std::string_view) {};
    return discover_unit_layout(fresh, reader.client, reader.built.lineup);
}

// Whether the last read scanned all memory.
bool scanned_now(const ImageReader& reader) {
    return reader.state.resources && reader.state.resources->scanned_at == reader.clock.now();
}

// A copy of red's gold record (the first one laid out) with another value, in
// a new region at `base`; the new record lies above every record of the
// heap, so its value is the one a full scan gives.
void copy_red_gold(ImageReader& reader, std::uint64_t base, std::uint32_t value) {
    std::array<std::uint8_t, kRecordBytes> record{};
    ReadOutcome read = reader.image().read(reader.built.resource_records.at(0), record);
    ASSERT_TRUE(read.ok);
    reader.image().add_region(base, kRegionBytes);
    reader.image().write(base + kRecordAt, record);
    reader.image().write_u32(base + kRecordAt + kValueOffset, value);
}

TEST(RememberedResources, FollowGoldLumberAndFoodAsAFullScanDoes) {
    test::UnitWorld world = test::two_player_world();
    ImageReader reader(world);
    auto first = reader.read();
    ASSERT_TRUE(scanned_now(reader));
    EXPECT_EQ(reader.state.resources->records.size(), 8u);  // four per player
    EXPECT_EQ(army_of(first, 0)->gold, 500u);

    world.players[0].gold = 615;
    world.players[0].lumber = 222;
    world.players[0].food_used = 14;
    world.players[0].food_cap = 30;
    world.players[1].gold = 0;
    world.players[1].food_used = 18;
    reader.rewrite(world);
    auto later = reader.read_later();
    EXPECT_FALSE(scanned_now(reader));
    const PlayerArmy* red = army_of(later, 0);
    EXPECT_EQ(red->gold, 615u);
    EXPECT_EQ(red->lumber, 222u);
    EXPECT_EQ(red->food_used, 14u);
    EXPECT_EQ(red->food_cap, 30u);
    EXPECT_EQ(army_of(later, 1)->gold, 0u);
    EXPECT_EQ(army_of(later, 1)->food_used, 18u);
    EXPECT_EQ(later, full_scan_armies(reader));
}

TEST(RememberedResources, ARecordThatNoLongerChecksOutOrAnotherMatchScansAllMemory) {
    struct Case {
        const char* name;
        std::function<void(ImageReader&)> change;
        std::uint32_t red_gold;  // after the change
    } cases[] = {
        {"marker overwritten",
         [](ImageReader& r) { r.image().write(kExtraBase + kRecordAt + kMarkerOffset, std::array<std::uint8_t, 8>{}); },
         500},
        {"kind no longer read", [](ImageReader& r) { r.image().write_u32(kExtraBase + kRecordAt + kKindOffset, 3); }, 500},
        {"freed", [](ImageReader& r) { r.image().remove_region(kExtraBase); }, 500},
        {"moved",
         [](ImageReader& r) {
             r.image().remove_region(kExtraBase);
             copy_red_gold(r, kMovedBase, 777);
         },
         777},
        // A slot address that changed is a new lobby's lineup.
        {"new match", [](ImageReader& r) { r.built.lineup[0].addr += 8; }, 999},
        {"another game", [](ImageReader& r) { r.client.pid = 4242; }, 999},
    };
    for (const Case& c : cases) {
        ImageReader reader(test::two_player_world());
        copy_red_gold(reader, kExtraBase, 999);
        EXPECT_EQ(army_of(reader.read(), 0)->gold, 999u) << c.name;
        EXPECT_EQ(army_of(reader.read_later(), 0)->gold, 999u) << c.name;
        EXPECT_FALSE(scanned_now(reader)) << c.name;

        c.change(reader);
        auto armies = reader.read_later();
        EXPECT_TRUE(scanned_now(reader)) << c.name;
        EXPECT_EQ(army_of(armies, 0)->gold, c.red_gold) << c.name;
        EXPECT_EQ(army_of(armies, 1)->gold, 320u) << c.name;
        EXPECT_EQ(armies, full_scan_armies(reader)) << c.name;
    }
}

TEST(RememberedResources, ARecordMadeLaterIsFoundWithinTheRescanInterval) {
    ImageReader reader(test::two_player_world());
    reader.read();
    ASSERT_TRUE(scanned_now(reader));
    copy_red_gold(reader, kExtraBase, 999);
    // Two reads a second: the remembered records check out, the new one waits for the rescan.
    const int reads_until_rescan = static_cast<int>(kResourceRescanInterval / 500ms);
    for (int i = 1; i < reads_until_rescan; ++i) {
        EXPECT_EQ(army_of(reader.read_later(500ms), 0)->gold, 500u) << i;
        EXPECT_FALSE(scanned_now(reader)) << i;
    }
    auto armies = reader.read_later(500ms);
    EXPECT_TRUE(scanned_now(reader));
    EXPECT_EQ(army_of(armies, 0)->gold, 999u);
    EXPECT_EQ(reader.state.resources->records.size(), 9u);
}

// Markers whose records are not read (kind 3 only here) are nothing to
// remember: every full read scans.
TEST(RememberedResources, RecordsThatAreNotReadAreNotRemembered) {
    test::UnitWorld world = test::two_player_world();
    world.kind_3_value = 777;
    ImageReader reader(world);
    // Each player's records are laid out as gold, lumber, food cap, food used and kind 3.
    const std::vector<std::uint64_t>& records = reader.built.resource_records;
    ASSERT_EQ(records.size(), 10u);
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i % 5 != 4) reader.image().write(records[i] + kMarkerOffset, std::array<std::uint8_t, 8>{});
    }
    for (int read = 0; read < 2; ++read) {
        auto armies = reader.read_later();
        EXPECT_FALSE(reader.state.resources);
        EXPECT_EQ(army_of(armies, 0)->gold, std::nullopt);
        EXPECT_EQ(armies, full_scan_armies(reader));
    }
}

}  // namespace
}  // namespace tarvo
