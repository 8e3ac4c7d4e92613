// --unitscan after the unit walk: heroes and their order, unit samples,
// illusion pairs with the bit-30 offsets, and the hero-data link of section 3.
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mem/unitscan/unit_scan.h"
#include "mem/unitscan/unit_walk.h"
#include "registry_fixture.h"
#include "support/manual_wait_clock.h"

namespace tarvo {
namespace {

using test::RegistryFixture;

struct Unit {
    std::string type;
    std::uint32_t slot = 0;    // +0x1c0, the owner slot
    std::uint32_t colour = 0;  // +0x58
    // Extra 32-bit words written into the object at the given offsets.
    std::map<std::size_t, std::uint32_t> words;
};

struct HeroWorld {
    RegistryFixture fixture;
    std::vector<std::uint64_t> objects;

    // All units go into one instance list attached to a single registry, 1005; objects[i] is the
    // object of units[i].
    explicit HeroWorld(const std::vector<Unit>& units) {
        std::vector<std::uint64_t> nodes = fixture.registry_list({1005});
        std::vector<std::string> types;
        for (const Unit& unit : units) types.push_back(unit.type);
        fixture.attach(nodes[0], fixture.instance_list(types, &objects));
        for (std::size_t i = 0; i < units.size(); ++i) {
            fixture.image.write_u32(objects[i] + 0x1c0, units[i].slot);
            fixture.image.write_u32(objects[i] + 0x58, units[i].colour);
            for (auto [offset, value] : units[i].words) fixture.image.write_u32(objects[i] + offset, value);
        }
    }

    // The report from the heroes line on.
    std::string walk(std::optional<std::uint32_t> human = 1) {
        // `human` names the human player, 1 by default. If the heroes line is absent, the whole
        // report comes back.
        std::string report = fixture.walk(human);
        std::size_t start = report.find("heroes  : ");
        return start == std::string::npos ? report : report.substr(start);
    }

    std::string object_line(std::size_t i, const std::string& type, const std::string& slot, std::uint32_t colour,
                            std::uint32_t a) const {
        // The handle is 0x5EED000000000000 plus (i + 1) << 16, so objects[0] expects
        // 0x5EED000000010000. `a`, the word at +0x1c0, is printed in hex.
        return fmt::format("0x{:012x} handle 0x{:<15x} {:<6} owner={:<3} colour@0x58={:<3} 0x1c0/4/8={:x}/0/0",
                           objects[i], 0x5EED000000000000 + ((i + 1) << 16), "\"" + type + "\"", slot, colour, a);
    }
};

std::vector<std::string> lines_starting(const std::string& report, const std::string& prefix) {
    std::vector<std::string> lines;
    // Splits on newlines, counting a last line even without one, and keeps the lines that begin
    // with prefix.
    for (std::size_t at = 0; at < report.size();) {
        std::size_t end = report.find('\n', at);
        std::string line = report.substr(at, end - at);
        if (line.starts_with(prefix)) lines.push_back(line);
        at = end == std::string::npos ? report.size() : end + 1;
    }
    return lines;
}

TEST(UnitScanHeroes, HumanHeroesFirstUnitSamplesAndObjectLines) {
    HeroWorld world({{"Hpal", 0, 0, {}}, {"hfoo", 1, 1, {}}, {"Hamg", 1, 1, {}}, {"", 0, 0, {}}, {"Hmkg", 0, 0, {}}, {"hpea", 1, 1, {}}});
    std::string report = world.walk();
    EXPECT_TRUE(report.starts_with("heroes  : 3 by the capital-letter rule\n"
                                   "  unit " + world.object_line(1, "hfoo", "1", 1, 1) + "\n"
                                   "  unit " + world.object_line(3, "????", "0", 0, 0) + "\n"
                                   "  unit " + world.object_line(5, "hpea", "1", 1, 1) + "\n"
                                   "\nillusion: 0 hero(es) share a type id with another unit of the same owner\n"
                                   "\n3. heroes\n"))
        << report;
    std::vector<std::string> heroes = lines_starting(report, "  hero ");
    EXPECT_EQ(heroes, (std::vector<std::string>{"  hero " + world.object_line(2, "Hamg", "1", 1, 1),
                                                "  hero " + world.object_line(0, "Hpal", "0", 0, 0),
                                                "  hero " + world.object_line(4, "Hmkg", "0", 0, 0)}));
    // Without a human player the heroes keep walk order.
    heroes = lines_starting(world.walk(std::nullopt), "  hero ");
    ASSERT_EQ(heroes.size(), 3u);
    EXPECT_EQ(heroes[0], "  hero " + world.object_line(0, "Hpal", "0", 0, 0));
}

TEST(UnitScanHeroes, IllusionPairsAndTheBitThatTellsThemApart) {
    const std::size_t kIllusion = 0x40000000;
    // The first two Hpal share owner 0 and form the only pair; the third Hpal belongs to owner 1.
    // Bit 30 (0x40000000) is set at +0x2c and +0x1f0 only in the second unit, so both offsets are
    // listed.
    HeroWorld world({{"Hpal", 0, 0, {{0x2c, 0x1000}, {0x1f0, 0x2000}}},
                     {"Hpal", 0, 0, {{0x2c, kIllusion | 0x1000}, {0x1f0, kIllusion}}},
                     {"Hpal", 1, 1, {}},
                     {"hfoo", 1, 1, {}}});
    std::string report = world.walk();
    EXPECT_NE(report.find("\nillusion: 1 hero(es) share a type id with another unit of the same owner\n"
                          "          +0x2c   bit 30 differs on every pair: 0x00001000 vs 0x40001000\n"
                          "          +0x1f0  bit 30 differs on every pair: 0x00002000 vs 0x40000000\n"
                          "\n3. heroes\n"),
              std::string::npos)
        << report;

    // Three Hpal of one owner, with nothing written at bit 30, so no offset tells the pairs apart.
    HeroWorld three({{"Hpal", 0, 0, {}}, {"Hpal", 0, 0, {}}, {"Hpal", 0, 0, {}}, {"hfoo", 1, 1, {}}});
    EXPECT_NE(three.walk().find("\nillusion: 3 hero(es) share a type id with another unit of the same owner\n"
                                "          no offset has bit 30 differing across every pair\n"),
              std::string::npos);
    std::vector<ObjectSnapshot> snapshots(3);
    for (ObjectSnapshot& snapshot : snapshots) snapshot.bytes.assign(0x900, 0);
    // The bytes l, a, p, H at +0x70 are the little-endian word of Hpal. With owner offset 0x1c0
    // every owner reads 0, so all index pairs match, in index order; with no owner offset there
    // are no pairs.
    for (ObjectSnapshot& snapshot : snapshots) snapshot.bytes[0x70] = 'l', snapshot.bytes[0x71] = 'a',
                                                snapshot.bytes[0x72] = 'p', snapshot.bytes[0x73] = 'H';
    EXPECT_EQ(find_illusion_pairs(snapshots, 0x70, 0x1c0),
              (std::vector<IllusionPair>{{0, 1}, {0, 2}, {1, 2}}));
    EXPECT_TRUE(find_illusion_pairs(snapshots, 0x70, std::nullopt).empty());
}

TEST(UnitScanHeroes, WithoutAnOwnerOffsetNoPairsAndQuestionMarks) {
    // Owner slots above 31 and one colour everywhere: no owner candidate.
    HeroWorld world({{"Hpal", 40, 5, {}}, {"Hpal", 40, 5, {}}, {"hfoo", 41, 5, {}}});
    std::string report = world.walk();
    EXPECT_NE(report.find("\nillusion: 0 hero(es) share a type id with another unit of the same owner\n\n3. heroes\n"),
              std::string::npos)
        << report;
    // Slot 41 prints as 29 in the hex 0x1c0 column, while the owner shows as ?.
    EXPECT_NE(report.find("  unit " + world.object_line(2, "hfoo", "?", 5, 41) + "\n"), std::string::npos) << report;
}

TEST(UnitScanHeroes, FourHeroBlocksAndTheHeroDataLink) {
    // Five types begin with a capital letter, Obla included, yet the report holds four hero
    // blocks.
    HeroWorld world({{"Hpal", 1, 1, {}}, {"Hamg", 1, 1, {}}, {"Hmkg", 1, 1, {}}, {"Hblm", 1, 1, {}}, {"Obla", 0, 0, {}}, {"hfoo", 0, 0, {}}});
    // Documented for the first hero; found only by the search for the second.
    std::uint64_t data = world.fixture.alloc(0x100);
    // The first hero's +0x730 leads to an object whose +0x68 points back. The second hero's +0x730
    // does not, so the search finds +0x7a0, whose object points back and carries the type word at
    // +0x70. The remaining heroes have no link at all.
    world.fixture.image.write_u64(world.objects[0] + 0x730, data);
    world.fixture.image.write_u64(data + 0x68, world.objects[0]);
    std::uint64_t elsewhere = world.fixture.alloc(0x100);
    world.fixture.image.write_u64(world.objects[1] + 0x7a0, elsewhere);
    world.fixture.image.write_u64(elsewhere + 0x68, world.objects[1]);
    world.fixture.image.write_u32(elsewhere + 0x70, 0x41486572);  // "AHer"

    std::string report = world.walk();
    EXPECT_TRUE(report.starts_with("heroes  : 5 by the capital-letter rule\n")) << report;
    EXPECT_EQ(lines_starting(report, "  hero ").size(), 4u);
    EXPECT_NE(report.find(fmt::format("    hero data: +0x730 -> 0x{:012x}, +0x68 points back (as documented)\n"
                                      "    abilities: no anchor at node+0x00\n  hero ",
                                      data)),
              std::string::npos)
        << report;
    EXPECT_NE(report.find(fmt::format("    hero data: +0x730 does not lead to an object pointing back; searching\n"
                                      "    candidate: unit+0x7a0  -> 0x{:012x} \"AHer\" back at +0x68\n",
                                      elsewhere)),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("    hero data: no offset in the dump leads back to this unit\n"), std::string::npos);
}

}  // namespace
}  // namespace tarvo
