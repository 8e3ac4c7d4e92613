// --unitscan, the end of a hero's block: the ability walk, the item slots and
// the level chain, over ability lists and code laid out by hand.
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mem/mod/process_read.h"
#include "mem/unitscan/unit_walk.h"
#include "registry_fixture.h"
#include "support/manual_wait_clock.h"
#include "support/unit_world.h"

namespace tarvo {
namespace {

using test::RegistryFixture;

// The module image. The vtable at rva 0x1000, the accessor at 0x2000, its callee and the global at
// 0x3000 all sit within these 0x4000 bytes.
constexpr std::uint64_t kImage = 0x140000000;
constexpr std::uint32_t kImageSize = 0x4000;

struct Ability {
    std::string id;    // at node +0x24; anything but four characters: no FourCC
    std::string type;  // at object +0x70; empty: the node has no object
};

// Each test gets a hero node of 0xa0 bytes and a hero object of 0x900 bytes in the fixture's
// memory. abilities() then hangs the ability list off that node.
struct HeroFixture {
    RegistryFixture fixture;
    ObjectSnapshot hero;
    std::vector<std::uint64_t> objects;  // per ability, 0 without one

    HeroFixture() {
        fixture.image.add_region(kImage, kImageSize, test::RegionKind::image).set_module(kImage, kImageSize);
        hero.node = fixture.alloc(0xa0);
        hero.object = fixture.alloc(0x900);
    }

    // The hero's ability list: a head and one node per ability, circular.
    void abilities(const std::vector<Ability>& list) {
        // nodes[0] is the head and carries no ability; ability i sits in nodes[i + 1] and
        // objects[i].
        std::vector<std::uint64_t> nodes{fixture.alloc(0xa0)};
        for (const Ability& ability : list) {
            std::uint64_t node = fixture.alloc(0xa0);
            fixture.image.write_u32(node + 0x24, test::world_code(ability.id));
            std::uint64_t object = 0;
            if (!ability.type.empty()) {
                object = fixture.alloc(0x240);
                // Node +0x98 points at the ability object, whose +0x68 points back at the hero
                // object.
                fixture.image.write_u64(node + 0x98, object);
                fixture.image.write_u64(object + 0x68, hero.object);
                fixture.image.write_u32(object + 0x70, test::world_code(ability.type));
            }
            objects.push_back(object);
            nodes.push_back(node);
        }
        // The links sit at node +0x40. +0x40 holds the previous node's +0x40 and +0x48 the next
        // node's. The last node's next wraps to the head, and the head's previous points at the
        // head itself.
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            fixture.image.write_u64(nodes[i] + 0x40, (i == 0 ? nodes[0] : nodes[i - 1]) + 0x40);
            fixture.image.write_u64(nodes[i] + 0x48, nodes[(i + 1) % nodes.size()] + 0x40);
        }
        // Hero node +0 holds the first ability node, or the head when the list is empty; the
        // report prints this value as the anchor.
        fixture.image.write_u64(hero.node, nodes.size() > 1 ? nodes[1] : nodes[0]);
    }

    // Runs only the ability check, for pid 5 with a one-player lineup, on a fresh stepping clock.
    std::string check() {
        test::ManualWaitClock clock;
        ProbeContext context{{}, &clock, {}, {}};
        GameClient client = test::image_client_view(fixture.image, 5);
        std::vector<MemPlayer> lineup(1);
        UnitWalk walk(context, client, lineup, 0);
        std::string report;
        check_hero_abilities(report, walk, hero);
        return report;
    }
};

TEST(UnitScanAbilities, NamesSkillsInventoryAndItemSlots) {
    HeroFixture world;
    // The second ability has no four-character id, so its line is named from the object's type.
    // The last, AHer, has no object. AHbz and AOwk get a level read at +0x9c, shown one above the
    // stored value: 2 gives 3, 0 gives 1.
    world.abilities({{"AHbz", "AHbz"}, {"", "AInv"}, {"AOwk", "AOwk"}, {"Ahbz", "Ahbz"}, {"AIlf", "AIlf"},
                     {"AInv", "AInv"}, {"AHer", ""}});
    const auto& o = world.objects;
    world.fixture.image.write_u32(o[0] + 0x9c, 2);
    std::uint64_t slots = world.fixture.alloc(0x100);
    // 0x1234 at byte 24 is slot 2 under a 12-byte stride, but no slot starts there under a 16-byte
    // stride. The raw dump shows it as 3412 in the second 16-byte group.
    world.fixture.image.write_u64(slots + 24, 0x1234);
    world.fixture.image.write_u64(o[5] + 0xd8, slots);
    world.fixture.image.write_u32(o[5] + 0xd0, 6);

    auto ability = [&](std::size_t i, const std::string& name, const std::string& rest) {
        return fmt::format("      {:<5} obj 0x{:012x} +0x70={:<6} back=yes{}\n", name, o[i], "\"" + name + "\"", rest);
    };
    EXPECT_EQ(world.check(),
              fmt::format("    abilities: anchor 0x{:012x}, 7 node(s)\n", *read_process_u64(world.fixture.image, world.hero.node)) +
                  ability(0, "AHbz", " level@0x9c=Some(3)") +
                  ability(1, "AInv", " cap@0xd0=Some(0) slots@0xd8=None count@0xe0=Some(0)") +
                  ability(2, "AOwk", " level@0x9c=Some(1)") + ability(3, "Ahbz", " not a skill, no level read") +
                  ability(4, "AIlf", " not a skill, no level read") +
                  ability(5, "AInv",
                          fmt::format(" cap@0xd0=Some(6) slots@0xd8=Some(\"0x{:012x}\") count@0xe0=Some(0)", slots)) +
                  "      \"AHer\" no object\n"
                  "    stride 12: 1 filled  2:0x1234\n"
                  "    stride 16: 0 filled  \n"
                  "    raw      : 00000000000000000000000000000000 00000000000000003412000000000000 " +
                  std::string(32, '0') + " " + std::string(32, '0') + " " + std::string(32, '0') + " " +
                  std::string(32, '0') + "\n" +
                  "    slot 2   : no object in any registry names this handle at +0x18\n"
                  "    level    : no AHer on the ability list\n");
}

struct LevelChain {
    HeroFixture world;
    std::uint64_t ability = 0;
    std::uint64_t holder = 0;

    // AHer with a vtable in the image whose +0x20 names the accessor.
    LevelChain(std::uint64_t id, const std::vector<std::uint8_t>& accessor, std::uint32_t accessor_rva = 0x2000) {
        world.abilities({{"AHer", "AHer"}});
        ability = world.objects[0];
        test::MemoryImage& image = world.fixture.image;
        // Ability object +0xd0 holds the vtable at rva 0x1000, and +0xe0 holds the id.
        image.write_u64(ability + 0xd0, kImage + 0x1000);
        image.write_u64(ability + 0xe0, id);
        image.write_u64(kImage + 0x1000 + 0x20, kImage + accessor_rva);
        image.write(kImage + accessor_rva, accessor);
        // The global at rva 0x3000 names a table whose word +8 is the entry array.
        std::uint64_t table = world.fixture.alloc(0x100);
        std::uint64_t array = world.fixture.alloc(0x1000);
        holder = world.fixture.alloc(0x100);
        image.write_u64(kImage + 0x3000, table);
        image.write_u64(table + 8, array);
        // Entries are 16 bytes, indexed by the id without its top bit, so id 0x80000005 gives
        // index 5 at array + 80. The tag 0xFFFFFFFE sits at +0 and reads as -2; the holder is at
        // +8. The holder must repeat the id at +0x20, and its +0xd0 value 6 is reported as level
        // 7.
        image.write_u32(array + (id & 0x7FFFFFFF) * 16, 0xFFFFFFFE);
        image.write_u64(array + (id & 0x7FFFFFFF) * 16 + 8, holder);
        image.write_u64(holder + 0x20, id);
        image.write_u32(holder + 0xd0, 6);
    }
};

// sub rsp, 28h; call +0x100 (the callee at rva 0x2109), then the callee: the
// game's 18 bytes, whose last instruction loads the global at rva 0x3000.
std::vector<std::uint8_t> documented_accessor() { return {0x48, 0x83, 0xEC, 0x28, 0xE8, 0x00, 0x01, 0x00, 0x00, 0xC3}; }
std::vector<std::uint8_t> documented_callee() {
    std::vector<std::uint8_t> body = {0x8B, 0x51, 0x10, 0x4C, 0x8B, 0xC1, 0x8B, 0xC2, 0xC1,
                                      0xE8, 0x1F, 0x84, 0xC0, 0x75, 0x2F, 0x48, 0x8B, 0x05};
    // A rip-relative displacement counts from the end of its instruction. The 18 bytes plus 4
    // displacement bytes end at rva 0x211f, and 0x211f + 0xee1 = 0x3000. The displacement is
    // appended low byte first.
    std::uint32_t displacement = 0x3000 - (0x2109 + 18 + 4);
    for (int shift = 0; shift < 32; shift += 8) body.push_back(static_cast<std::uint8_t>(displacement >> shift));
    return body;
}

TEST(UnitScanAbilities, LevelChainThroughTheDocumentedAccessorAndCallee) {
    LevelChain chain(0x80000005, documented_accessor());
    chain.world.fixture.image.write(kImage + 0x2109, documented_callee());
    std::string report = chain.world.check();
    std::size_t level = report.find("    level    : ");
    ASSERT_NE(level, std::string::npos) << report;
    // The accessor dump is 16 bytes: the ten written ones, then six zeros from the image after
    // them.
    EXPECT_EQ(report.substr(level),
              fmt::format("    level    : field 0x{:012x} vtable 0x000140001000 (rva 0x1000) id 0x80000005\n"
                          "    level    : fn 0x000140002000 (rva 0x2000) 48 83 ec 28 e8 00 01 00 00 c3 00 00 00 00 00 00\n"
                          "    level    : documented prologue matches\n"
                          "    level    : callee 0x000140002109 (rva 0x2109), documented body matches\n"
                          "    level    : index 5, 1 global(s)\n"
                          "    level    : callee+0xf -> global 0x000140003000 (rva 0x3000) table 0x{:012x} arr@+0x8 "
                          "tag=Some(-2) holder 0x{:012x}\n"
                          "    level    : value@+0xd0 = Some(6)  => level Some(7)\n",
                          chain.ability + 0xd0, *read_process_u64(chain.world.fixture.image, kImage + 0x3000),
                          chain.holder));

    // A holder that does not repeat the id: the chain is not resolved.
    chain.world.fixture.image.write_u64(chain.holder + 0x20, 0x5);
    // Set to 5, the holder's +0x20 lacks the top bit, so it no longer repeats 0x80000005.
    EXPECT_TRUE(chain.world.check().ends_with("    level    : index 5, 1 global(s)\n"
                                              "    level    : no table entry repeats the id \xE2\x80\x94 chain not resolved\n"));
}

TEST(UnitScanAbilities, ShortAccessorReadAndAVtableOutsideTheImage) {
    // The accessor's last 3 bytes end the image.
    LevelChain chain(7, {0x48, 0x83, 0xEC}, kImageSize - 3);
    std::string report = chain.world.check();
    EXPECT_TRUE(report.ends_with("    level    : fn 0x000140003ffd (rva 0x3ffd) 48 83 ec\n"
                                 "    level    : documented prologue does NOT match\n"
                                 "    level    : no rip-relative global load in the accessor\n"))
        << report;

    // Pointing +0xd0 at fixture memory outside the module makes the vtable's rva report as
    // outside, and that memory yields no function at +0x20.
    std::uint64_t outside = chain.world.fixture.alloc(0x100);
    chain.world.fixture.image.write_u64(chain.ability + 0xd0, outside);
    EXPECT_NE(chain.world.check().find(fmt::format("vtable 0x{:012x} (rva 0x{:x}, OUTSIDE the image) id 0x7\n"
                                                   "    level    : no function at vtable+0x20\n",
                                                   outside, outside - kImage)),
              std::string::npos);
}

}  // namespace
}  // namespace tarvo
