// --extrascan: the research registries, the player mapping, the economy
// nodes and the words that move in them while the probe waits.
#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mem/units/marker_scan.h"
#include "mem/unitscan/extra_scan.h"
#include "registry_fixture.h"
#include "support/army_scenarios.h"
#include "support/golden_file.h"
#include "support/manual_wait_clock.h"
#include "support/unit_world.h"

namespace tarvo {
namespace {

// Keeps one probe run together: the built world with its addresses, the image made from it, the
// stepping clock and the report. The sleep hook set in run_world captures the run by reference, so
// the run must stay alive and unmoved while the scan runs.
struct WorldRun {
    test::BuiltWorld built;
    std::unique_ptr<test::MemoryImage> image;
    test::ManualWaitClock clock;
    std::string report;
};

// The world with the registry list at the lowest registry marker, where the
// probe starts its walk.
test::UnitWorld probe_world() {
    test::UnitWorld world = test::two_player_world();
    world.lone_registry_node = false;
    return world;
}

// Runs the probe over the world in a memory image; `on_wait` changes the
// image while the probe waits.
void run_world(WorldRun& run, const test::UnitWorld& world,
               const std::function<void(WorldRun&)>& before = {},
               const std::function<void(test::MemoryImage&)>& on_wait = {}) {
    // The world is written into the image before `before` runs, so `before` can change run.built,
    // such as the lineup handed to the scan, without touching the image. The sleep hook is set
    // last, so on_wait fires only on the probe's own sleeps.
    test::WorldPlace place;
    run.built = test::build_unit_world(world, place);
    run.image = test::world_image(place);
    test::write_world(*run.image, run.built);
    if (before) before(run);
    run.clock.on_sleep([&](std::chrono::milliseconds) {
        if (on_wait) on_wait(*run.image);
    });
    GameClient client = test::image_client_view(*run.image, 9);
    ProbeContext context{{}, &run.clock, {}, [](std::string_view) {}};
    scan_research_and_economy(run.report, context, client, run.built.lineup);
}

// Cuts from the first `start` up to, but not including, the first `end` after it. An absent start
// gives an empty string, and an absent end runs to the end of the report.
std::string section(const std::string& report, const std::string& start, const std::string& end) {
    std::size_t from = report.find(start);
    if (from == std::string::npos) return {};
    std::size_t to = report.find(end, from);
    return report.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

TEST(ExtraScan, GoldenReportOfATwoPlayerWorld) {
    test::UnitWorld world = probe_world();
    world.kind_3_value = 7;
    world.spare_gold = {100, 200, 300};
    WorldRun run;
    run_world(run, world, {}, [&](test::MemoryImage& image) {
        // The second spare gold record gains 25 gold while the probe waits.
        image.write_u32(run.built.resource_records[11] + 0xd8, 225);
    });
    // Besides matching the golden text, the clock must record exactly one sleep, the 45000 ms wait
    // during which the watched word at +0xd8 moves from 200 to 225.
    test::expect_golden_file(std::string(TARVO_UNITSCAN_GOLDEN_DIR) + "/extrascan_two_player_world.txt", run.report);
    EXPECT_EQ(run.clock.sleeps(), std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(45000)});
}

TEST(ExtraScan, ResearchNeedsAFourCCInHalfTheObjects) {
    // With codes=1 only one of the three objects carries the FourCC, and the registry is not
    // listed. With codes=2, two of three carry it, and it is listed under 0x3c0, which is 960, the
    // first registry of the list.
    for (auto [codes, listed] : {std::pair{1, false}, std::pair{2, true}}) {
        test::RegistryFixture fixture;
        std::vector<std::uint64_t> nodes = fixture.registry_list({960, 1005});
        std::vector<std::uint64_t> objects;
        fixture.attach(nodes[0], fixture.instance_list({"", "", ""}, &objects));
        for (int i = 0; i < codes; ++i) fixture.image.write_u32(objects[i] + 0x5c, test::world_code("Rhme"));
        test::ManualWaitClock clock;
        ProbeContext context{{}, &clock, {}, {}};
        std::string report;
        GameClient client = test::image_client_view(fixture.image);
        scan_research_and_economy(report, context, client, {});
        std::string part = section(report, "\n1. upgrades", "\n1b.");
        if (listed) {
            EXPECT_NE(part.find(fmt::format("  0x3c0       3 obj, +0x5c reads 2 of 3 as FourCC: Rhme Rhme  slot/level "
                                            "0/0 0/0 0/0\n    obj 0x{:012x} words equal to a lineup colour: none\n",
                                            objects[0])),
                      std::string::npos)
                << part;
        } else {
            EXPECT_NE(part.find("  none \xE2\x80\x94 nothing researched yet, or the offsets moved\n"), std::string::npos)
                << part;
        }
        // No lineup: an empty list of colours and of addresses, no match in progress.
        EXPECT_TRUE(report.starts_with("lineup  : colours []\n")) << report;
        EXPECT_NE(report.find("\n1b. player mapping\n  lineup addresses: \n\n2. economy"), std::string::npos) << report;
        // Even with no economy nodes the probe still waits once, and section 3 is the last part of
        // the report.
        EXPECT_NE(report.find("\n3. economy \xE2\x80\x94 the word that moves over 45000 ms, in 0 node(s)\n"),
                  std::string::npos);
        EXPECT_TRUE(report.ends_with("in 0 node(s)\n"));
        EXPECT_EQ(clock.sleeps().size(), 1u);
    }
}

TEST(ExtraScan, WithoutARegistryMarkerTheReportEnds) {
    test::MemoryImage image;
    image.add_region(0x10000000, 4096);
    test::ManualWaitClock clock;
    ProbeContext context{{}, &clock, {}, {}};
    std::string report;
    GameClient client = test::image_client_view(image);
    scan_research_and_economy(report, context, client, {});
    // One zeroed 4096-byte region holds no registry marker, so the report stops after two lines,
    // before the probe ever sleeps.
    EXPECT_EQ(report, "lineup  : colours []\nregistry: marker not found\n");
    EXPECT_TRUE(clock.sleeps().empty());
}

TEST(ExtraScan, AnObjectEnclosesAPlayerUpTo0x5ffPastItsStart) {
    WorldRun run;
    // Only the lineup addresses passed to the scan move; the image is left as written. An address
    // 0x5ff past a player object's start is enclosed and one 0x600 past is not, so the reach is
    // offsets 0 through 0x5ff.
    run_world(run, probe_world(), [](WorldRun& r) {
        r.built.lineup[0].addr = r.built.player_objects[0] + 0x5ff;
        r.built.lineup[1].addr = r.built.player_objects[1] + 0x600;
    });
    std::string part = section(run.report, "\n1b.", "\n2.");
    EXPECT_NE(part.find(" encloses c0@+0x5ff\n"), std::string::npos) << part;
    EXPECT_EQ(part.find("c1@+"), std::string::npos) << part;
}

TEST(ExtraScan, MarkersAtTheEdgesAndAStrayOwner) {
    test::UnitWorld world = probe_world();
    world.edge_markers = true;
    world.stray_owner_record = true;
    WorldRun run;
    run_world(run, world);
    GameClient client = test::image_client_view(*run.image);
    std::vector<std::uint64_t> hits = scan_economy_marker(client);
    const std::uint64_t heap = run.built.place.heap_base;
    // The two edge markers are the last hits: one 4 bytes short of the heap's first 1 MiB, the
    // other in the heap's last 8 bytes. There are two more hits than the world has resource
    // records.
    ASSERT_GE(hits.size(), 2u);
    EXPECT_EQ(hits[hits.size() - 2], heap + (1 << 20) - 4);
    EXPECT_EQ(hits.back(), heap + run.built.place.heap_size - 8);
    EXPECT_EQ(hits.size(), run.built.resource_records.size() + 2);
    // 8 records of the players, the stray one and the two loose markers: the
    // stray owner and the loose markers (owner 0) are hits only.
    EXPECT_NE(run.report.find("  11 node(s), 2 distinct owner(s), kind@+0x84: 1:2 2:2 4:2 5:2\n"), std::string::npos)
        << run.report;
    // Two gold records: too few for an offset to qualify, so the first one's dump.
    EXPECT_NE(run.report.find(fmt::format("  kind 1: 2 of 2 node(s), 0 offset(s) moved in a few\n"
                                          "    node 0x{:012x} owner 0x{:012x} reads, 16 B per line:\n",
                                          run.built.resource_records[0], run.built.player_objects[0] - 0xa0 + 8)),
              std::string::npos)
        << run.report;
}

TEST(ExtraScan, AMarkerBelow0x20IsReadAtNodeZero) {
    // The node starts 0x20 below its marker: 0x1020 gives 0x1000 and 0x20 gives 0. A marker at
    // 0x10 would go below zero and reads as node 0. The scan still returns the marker address,
    // 0x10, not the node.
    EXPECT_EQ(economy_node_of(0x10), 0u);
    EXPECT_EQ(economy_node_of(0x20), 0u);
    EXPECT_EQ(economy_node_of(0x1020), 0x1000u);
    test::MemoryImage image;
    image.add_region(0, 4096);
    image.write(0x10, std::vector<std::uint8_t>(kEconomyMarker.begin(), kEconomyMarker.end()));
    GameClient client = test::image_client_view(image);
    EXPECT_EQ(scan_economy_marker(client), std::vector<std::uint64_t>{0x10});
}

TEST(ExtraScan, ReportPieces) {
    // The bytes hold the 32-bit words 1, 7 and 3 at +0x0, +0x4 and +0x8, plus two trailing bytes
    // that make no word. Only words equal to a colour are kept, in address order, so 7 is dropped
    // and 1 comes before 3.
    EXPECT_EQ(format_colour_words({1, 0, 0, 0, 7, 0, 0, 0, 3, 0, 0, 0, 1, 0}, {3, 1}),
              (std::vector<std::string>{"+0x0=1", "+0x8=3"}));
    std::vector<std::uint8_t> bytes(18);
    // Sixteen bytes go on each line under a three-digit offset, so bytes 16 and 17, which are 0xf0
    // and 0xff, start the second line.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 15);
    EXPECT_EQ(hex_dump_lines(bytes),
              (std::vector<std::string>{"      +0x000  00 0f 1e 2d 3c 4b 5a 69 78 87 96 a5 b4 c3 d2 e1",
                                        "      +0x010  f0 ff"}));
    EXPECT_TRUE(hex_dump_lines({}).empty());
    // The cap of 2 keeps the first two values in key order, not the largest counts, so 9:2 is
    // dropped while 2:1 stays.
    EXPECT_EQ(format_value_counts({{1, 4}, {2, 1}, {9, 2}}, 2), (std::vector<std::string>{"1:4", "2:1"}));

    std::vector<std::uint8_t> full(320), short_copy(219);
    // The bytes 0x2c, 0x01 at +0xd8 read as 300 for the kind 1 node. The zeroed 219-byte copy of
    // the kind 2 node prints as 0.
    full[0xd8] = 0x2c;
    full[0xd9] = 0x01;
    std::vector<EconomyNode> nodes = {{0x1000, 0x2000, 1, full}, {0x3000, 0x2000, 2, short_copy}};
    EXPECT_EQ(format_documented_words(nodes, 6), (std::vector<std::string>{"k1=300", "k2=0"}));

    // Pairs in order; a missing new snapshot or one too short gives nothing.
    std::vector<std::uint8_t> changed = full;
    // 0x2d makes the word 301, so the pair for node index 0 reports 300 to 301. The second node
    // has no new snapshot and adds nothing.
    changed[0xd8] = 0x2d;
    EXPECT_EQ(diff_word_at(nodes, {changed, std::nullopt}, 0xd8), (std::vector<WordChange>{{0, 300, 301}}));
    EXPECT_TRUE(diff_word_at(nodes, {std::nullopt, changed}, 0xd8).empty());
    EXPECT_TRUE(diff_word_at(nodes, {std::vector<std::uint8_t>(4), changed}, 0xd8).empty());
}

}  // namespace
}  // namespace tarvo
