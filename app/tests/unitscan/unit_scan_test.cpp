// --unitscan: the client sections and section 1 (marker, registry lists, the
// validated holders and the choice of the unit registry) over registry lists
// laid out by hand.
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mem/unitscan/unit_scan.h"
#include "registry_fixture.h"
#include "support/manual_wait_clock.h"

namespace tarvo {
namespace {

using test::RegistryFixture;

// Walks with the fixture's default human colour 0.
std::string walk(const RegistryFixture& fixture) { return fixture.walk(); }

// The report from its start up to (not including) `end`.
std::string until(const std::string& report, const std::string& end) { return report.substr(0, report.find(end)); }

// The six marker hits are one in the lone list and five in the other, and they rewind to two list
// heads. The expected ids appear in the order 0x3ed, 0x3ee, 0x43d, 0x3c0 (1005, 1006, 1085, 960).
TEST(UnitScanSection1, ListsHoldersAndTheDocumentedUnitRegistry) {
    RegistryFixture fixture;
    std::vector<std::uint64_t> lone = fixture.registry_list({7});
    std::vector<std::uint64_t> nodes = fixture.registry_list({1000, 1085, 960, 1005, 1006});
    std::uint64_t units = fixture.instance_list({"Hpal", "hpea", "hpea", "hfoo", "opeo"});
    std::uint64_t items = fixture.instance_list({"ratf", "ckng"});
    // Instances with empty type codes still validate, but they print no code after "2 valid".
    std::uint64_t players = fixture.instance_list({"", ""});
    fixture.attach(nodes[3], units);
    fixture.attach(nodes[4], items);
    fixture.attach(nodes[1], players);

    const std::string expected =
        "\n1. marker\n"
        "marker  : 6 hit(s) in 0ns\n"
        "lists   : 2 distinct list(s) after rewinding every hit to its head\n" +
        fmt::format("  0x{:012x}     1 node(s), of the expected ids: none\n", lone[0]) +
        fmt::format("  0x{:012x}     5 node(s), of the expected ids: 0x3ed 0x3ee 0x43d 0x3c0\n", nodes[0]) +
        fmt::format("chosen  : list 0x{:012x}\n", nodes[0]) +
        fmt::format("          0x3ed   units     node 0x{:012x} head 0x{:012x}\n", nodes[3], units) +
        fmt::format("          0x3ee   items     node 0x{:012x} head 0x{:012x}\n", nodes[4], items) +
        fmt::format("          0x43d   players   node 0x{:012x} head 0x{:012x}\n", nodes[1], players) +
        fmt::format("          0x3c0   research  node 0x{:012x} head 0x{:012x}\n", nodes[2], 0) +
        "ids     : 5 distinct, 0x3c0..=0x43d, 1 adjacent pair(s) \xE2\x80\x94 so the\n"
        "ids     : expected ids being present says nothing by itself\n"
        "holders : registry nodes whose instance list validates\n" +
        fmt::format("          0x3ed   node 0x{:012x} head 0x{:012x}    5 valid  Hpal hpea hpea hfoo opeo\n", nodes[3],
                    units) +
        fmt::format("          0x43d   node 0x{:012x} head 0x{:012x}    2 valid  \n", nodes[1], players) +
        fmt::format("          0x3ee   node 0x{:012x} head 0x{:012x}    2 valid  ratf ckng\n", nodes[4], items) +
        "\n2. units (registry 0x3ed)\n";
    // Holders are listed by valid count, highest first. The two lists of 2 keep registry order:
    // 0x43d (nodes[1]) comes ahead of 0x3ee (nodes[4]). The unattached 0x3c0 node shows head 0.
    // Only the part before the walk line is compared.
    EXPECT_EQ(until(walk(fixture), "walk    :"), expected);
}

TEST(UnitScanSection1, IdStatisticsAndTheListChosen) {
    RegistryFixture fixture;
    // Two lists of equal size hold 1005: the later one is chosen.
    std::vector<std::uint64_t> first = fixture.registry_list({1005, 3, 4, 4, 5, 9});
    // Ids 3, 4, 4, 5, 9 and 1005 give 5 distinct values from 0x3 to 0x3ed. They have 2 adjacent
    // pairs, 3-4 and 4-5; the repeated 4 does not count as a pair.
    std::vector<std::uint64_t> second = fixture.registry_list({3, 4, 4, 5, 9, 1005});
    fixture.attach(second[5], fixture.instance_list({"hpea"}));
    std::string report = walk(fixture);
    EXPECT_NE(report.find(fmt::format("chosen  : list 0x{:012x}\n", second[0])), std::string::npos) << report;
    EXPECT_NE(report.find("ids     : 5 distinct, 0x3..=0x3ed, 2 adjacent pair(s) \xE2\x80\x94 so the\n"), std::string::npos);
    // No node holds 1006, so items is reported absent instead of with a node and head.
    EXPECT_NE(report.find("          0x3ee   items     absent\n"), std::string::npos);

    RegistryFixture none;
    // Neither 1006 nor 1085 is 1005, so the report ends after section 1 with nothing to walk.
    none.registry_list({1006, 1085});
    std::string nothing = walk(none);
    EXPECT_TRUE(nothing.ends_with("of the expected ids: 0x3ee 0x43d\n"
                                  "registry: no list holds 0x3ED \xE2\x80\x94 nothing to walk\n"))
        << nothing;
}

TEST(UnitScanSection1, WorkersInAShiftedRegistry) {
    RegistryFixture fixture;
    std::vector<std::uint64_t> nodes = fixture.registry_list({1005, 1009});
    fixture.attach(nodes[0], fixture.instance_list({"ratf"}));
    fixture.attach(nodes[1], fixture.instance_list({"uaco", "ugho"}));
    // 1005 holds only ratf, a code the first test lists under items, while 1009 holds uaco and
    // ugho. The report is expected to take 1009 (0x3f1), which is 4 above the documented 0x3ed.
    std::string report = walk(fixture);
    EXPECT_NE(report.find("\n2. units (registry 0x3f1, not the documented 0x3ed \xE2\x80\x94 shifted by +4)\n"),
              std::string::npos)
        << report;
}

TEST(UnitScanSection1, RescueSearchOfTheDocumentedNode) {
    RegistryFixture fixture;
    std::vector<std::uint64_t> nodes = fixture.registry_list({1005, 1006});
    // Lists of units whose objects do not repeat the handle: nothing validates
    // through +0xa0, but lists named at +0x98 and +0x40 of the node do.
    std::vector<std::uint64_t> objects;
    std::uint64_t broken = fixture.instance_list({"hpea", "hpea"}, &objects);
    // Setting obj+0x18 to 1 breaks the handle match for both objects.
    for (std::uint64_t object : objects) fixture.image.write_u64(object + 0x18, 1);
    fixture.attach(nodes[0], broken);
    std::uint64_t later = fixture.instance_list(std::vector<std::string>(12, "hpea"));
    std::uint64_t earlier = fixture.instance_list(std::vector<std::string>(12, "opeo"));
    std::uint64_t fewer = fixture.instance_list({"hfoo"});
    fixture.image.write_u64(nodes[0] + 0x98, later + 8);
    fixture.image.write_u64(nodes[0] + 0x40, earlier + 8);
    fixture.image.write_u64(nodes[0] + 0x1f8, fewer + 8);

    std::string report = walk(fixture);
    const std::string expected =
        "holders : registry nodes whose instance list validates\n"
        "          none \xE2\x80\x94 the instance node layout itself has moved\n"
        "\nhead    : nothing validated; searching the 0x3ED node for a list\n"
        "          +0x40   12 validating instance(s)\n"
        "          +0x98   12 validating instance(s)\n"
        "          +0x1f8  1 validating instance(s)\n" +
        fmt::format("          taking +0x40 -> head 0x{:012x}\n", earlier) + "\n2. units (registry 0x3ed)\n";
    std::size_t start = report.find("holders : ");
    ASSERT_NE(start, std::string::npos) << report;
    // +0x40 and +0x98 both lead to 12 validating instances and +0x40 is taken, so a tie goes to
    // the lowest offset. Candidates are listed in offset order.
    EXPECT_EQ(until(report.substr(start), "walk    :"), expected);

    // The pointer read of the word taken fails: the head wraps to 0 - 8, and
    // no instance validates there.
    fixture.image.fail_read(nodes[0] + 0x40);
    // The walk then sees one instance node at the wrapped head, and that node fails the handle
    // check.
    report = walk(fixture);
    EXPECT_NE(report.find("          taking +0x40 -> head 0xfffffffffffffff8\n\n2. units (registry 0x3ed)\n"
                          "walk    : 1 instance node(s), 0 with obj+0x18 == handle\n"
                          "          the handle check failed everywhere, so the object offset or\n"
                          "          the handle offset moved; nothing below can be trusted\n"),
              std::string::npos)
        << report;

    // Without a word that leads to a validating list the walk ends there.
    fixture.image.write_u64(nodes[0] + 0x98, 0);
    fixture.image.write_u64(nodes[0] + 0x40, 0);
    fixture.image.write_u64(nodes[0] + 0x1f8, 0);
    EXPECT_TRUE(walk(fixture).ends_with("\nhead    : nothing validated; searching the 0x3ED node for a list\n"));
}

// A failing lookup and an empty client list each print a single line, as they do for --findstr.
TEST(UnitScan, ClientSectionsAndTheLineupLine) {
    test::ManualWaitClock clock;
    ProbeContext failing{[]() -> Result<std::vector<GameClient>> { return make_error("Warcraft III.exe is not running"); },
                         &clock, {}, [](std::string_view) {}};
    EXPECT_EQ(cli_unitscan(failing), "Warcraft III.exe is not running\n");
    ProbeContext empty{[]() -> Result<std::vector<GameClient>> { return std::vector<GameClient>{}; }, &clock, {},
                       [](std::string_view) {}};
    EXPECT_EQ(cli_unitscan(empty), "no Warcraft III client running\n");

    // Two clients without a match: the reader finds no lineup.
    test::MemoryImage image;
    image.add_region(0x10000000, 0x10000);
    // Both clients read the same image. Only the second sets a version, so the first client's
    // header shows "?"; both show base 0x0.
    ProbeContext two{[&]() -> Result<std::vector<GameClient>> {
                         std::vector<GameClient> clients;
                         clients.push_back(test::image_client_view(image, 11));
                         clients.push_back(test::image_client_view(image, 12));
                         clients.back().version = "1.36.2.21179";
                         return clients;
                     },
                     &clock, {}, [](std::string_view) {}};
    // Neither image yields a lineup, so each client section ends after the lineup line.
    EXPECT_EQ(cli_unitscan(two),
              "\n=== client 1 : pid 11 base 0x0 version ? ===\n"
              "lineup  : 0 slots, colours [], no human slot\n"
              "          no match in progress, so there is nothing to walk\n"
              "\n=== client 2 : pid 12 base 0x0 version 1.36.2.21179 ===\n"
              "lineup  : 0 slots, colours [], no human slot\n"
              "          no match in progress, so there is nothing to walk\n");
}

}  // namespace
}  // namespace tarvo
