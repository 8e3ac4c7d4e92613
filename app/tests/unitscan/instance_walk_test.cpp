// --unitscan section 2: the instance walk, the type id and owner checks with
// their candidates, the reader line, the kinds and the units per slot.
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mem/mod/process_read.h"
#include "mem/unitscan/unit_scan.h"
#include "registry_fixture.h"
#include "support/army_scenarios.h"
#include "support/golden_file.h"
#include "support/manual_wait_clock.h"
#include "support/unit_world.h"

namespace tarvo {
namespace {

using test::RegistryFixture;

struct UnitRow {
    std::string type;
    std::uint32_t slot;  // at +0x1c0
    std::uint32_t other = 0;  // at +0x200
};

// A unit registry of these units in the documented list.
std::string walk_units(const std::vector<UnitRow>& rows) {
    RegistryFixture fixture;
    std::vector<std::uint64_t> nodes = fixture.registry_list({1005, 1006});
    std::vector<std::string> types;
    for (const UnitRow& row : rows) types.push_back(row.type);
    std::vector<std::uint64_t> objects;
    fixture.attach(nodes[0], fixture.instance_list(types, &objects));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        fixture.image.write_u32(objects[i] + 0x1c0, rows[i].slot);
        fixture.image.write_u32(objects[i] + 0x200, rows[i].other);
    }
    std::string report = fixture.walk();
    std::size_t start = report.find("walk    : ");
    return start == std::string::npos ? report : report.substr(start);
}

std::vector<UnitRow> forty_units() {
    std::vector<UnitRow> rows;
    for (int i = 0; i < 20; ++i) rows.push_back({"hpea", 0, 0});
    for (int i = 0; i < 15; ++i) rows.push_back({"hfoo", 1, 0});
    for (int i = 0; i < 5; ++i) rows.push_back({"Hpal", 1, i == 0 ? 5u : 0u});
    return rows;
}

TEST(UnitScanInstances, DocumentedFieldsTheirCandidatesKindsAndSlots) {
    std::string report = walk_units(forty_units());
    std::size_t reader = report.find("reader  : ");
    ASSERT_NE(reader, std::string::npos) << report;
    EXPECT_EQ(report.substr(0, reader),
              "walk    : 40 instance node(s), 40 with obj+0x18 == handle\n"
              "typeid  : +0x70 fits 40/40 object(s) (as documented)\n"
              "          +0x70   3 distinct, e.g. hpea hpea hpea hpea hpea hpea\n"
              "owner   : +0x1c0 fits 40/40 object(s) (as documented)\n"
              "          +0x1c0  2 of 2 slot(s) carry units, 40/40 in the lineup, 0:20 1:20\n"
              "          +0x200  1 of 2 slot(s) carry units, 39/40 in the lineup, 0:39 5:1\n");
    // Without a game image (no build stamp) the reader settles nothing; the
    // walk goes on with the offsets found here.
    EXPECT_EQ(report.substr(reader, report.find("heroes  : ") - reader),
              "reader  : found no layout it would trust\n"
              "kinds   : 3 distinct type ids; most common hpea\xC3\x97" "20 hfoo\xC3\x97" "15 Hpal\xC3\x97" "5\n"
              "per slot: 0:20 1:20\n");
}

TEST(UnitScanInstances, GoldenWalkOfATwoPlayerUnitWorld) {
    test::UnitWorld world = test::two_player_world();
    world.build.owner_offset = 0x1c0;
    world.build.player_index_offset = 0x1d0;  // after the owner: equal candidates go to the lower offset
    world.build.probe_fields = true;
    world.build.documented_callee = true;
    world.heroes[1].hero_data_elsewhere = true;
    test::WorldPlace place;
    test::BuiltWorld built = test::build_unit_world(world, place);
    std::unique_ptr<test::MemoryImage> image = test::world_image(place);
    test::write_world(*image, built);
    GameClient client = test::image_client_view(*image, 9);
    // Two words of match time in the image: one in milliseconds, one slower.
    test::ManualWaitClock clock;
    image->write_u32(place.image_base + 0x3000, 754321 - 3500);
    image->write_u32(place.image_base + 0x3010, 40000);
    clock.on_sleep([&](std::chrono::milliseconds slept) {
        for (auto [rva, per_mille] : {std::pair{0x3000u, 1000u}, std::pair{0x3010u, 900u}}) {
            std::uint32_t value = *read_process_u32(*image, place.image_base + rva);
            image->write_u32(place.image_base + rva, value + static_cast<std::uint32_t>(slept.count()) * per_mille / 1000);
        }
    });
    std::vector<std::string> log;
    ProbeContext context{{}, &clock, {}, [&](std::string_view line) { log.emplace_back(line); }};
    std::string report;
    walk_unit_registry(report, context, client, built.lineup, built.lineup[0].color);

    // Both documented fields fit, and the reader settles on the same offsets.
    test::expect_golden_file(std::string(TARVO_UNITSCAN_GOLDEN_DIR) + "/two_player_world.txt", report);
    // The reader's own lines go to the sink, not into the report.
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(report.find("mem: "), std::string::npos);
}

TEST(UnitScanInstances, WithoutCandidatesTheDocumentedOffsetsStandIn) {
    // One type everywhere (and one unit without a FourCC): no type id
    // candidate and no kinds line; slots above 31: no owner candidate.
    std::vector<UnitRow> rows(10, {"hpea", 40, 0});
    rows[3].type = "";
    std::string report = walk_units(rows);
    EXPECT_TRUE(report.starts_with("walk    : 10 instance node(s), 10 with obj+0x18 == handle\n"
                                   "typeid  : +0x70 fits 9/10 object(s)\n"
                                   "owner   : +0x1c0 fits 0/10 object(s)\n"
                                   "reader  : "))
        << report;
    EXPECT_EQ(report.find("kinds   :"), std::string::npos);
    EXPECT_EQ(report.find("per slot:"), std::string::npos);

    // A FourCC in 39 of 40 units is no candidate: 100 % are needed.
    std::vector<UnitRow> mixed = forty_units();
    mixed[7].type = "";
    report = walk_units(mixed);
    EXPECT_NE(report.find("typeid  : +0x70 fits 39/40 object(s)\nowner   : "), std::string::npos) << report;
}

TEST(UnitScanInstances, EqualOwnerScoresListTheLowerOffsetFirst) {
    std::vector<UnitRow> rows;
    for (std::uint32_t i = 0; i < 20; ++i) rows.push_back({"hpea", i % 2, i % 2});
    std::string report = walk_units(rows);
    EXPECT_NE(report.find("          +0x1c0  2 of 2 slot(s) carry units, 20/20 in the lineup, 0:10 1:10\n"
                          "          +0x200  2 of 2 slot(s) carry units, 20/20 in the lineup, 0:10 1:10\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("per slot: 0:10 1:10\n"), std::string::npos);
}

}  // namespace
}  // namespace tarvo
