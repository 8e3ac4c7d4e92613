// Heroes: skills, levels through the handle table, experience, items and
// illusions.
#include <gtest/gtest.h>

#include "mem/units/army_reader.h"
#include "mem/units/handle_table.h"
#include "reader_fixture.h"
#include "support/army_scenarios.h"

namespace tarvo {
namespace {

using test::army_of;
using test::ImageReader;

// Red's hero is a paladin and blue's a blademaster. Each has its skills, its items and a level and
// experience read from the world.
TEST(Heroes, CarryLevelExperienceSkillsAndItems) {
    ImageReader reader(test::two_player_world());
    auto armies = reader.read();
    ASSERT_TRUE(army_of(armies, 0));
    ASSERT_EQ(army_of(armies, 0)->heroes.size(), 1u);
    ArmyHero paladin;
    paladin.code = "Hpal";
    paladin.skills = {{"AHhb", 2}, {"AHds", 1}};
    paladin.items = {{"pghe", 2}, {"ratc", 0}};
    paladin.level = 3;
    paladin.experience = 520;
    EXPECT_EQ(army_of(armies, 0)->heroes[0], paladin);

    ArmyHero blademaster;
    blademaster.code = "Obla";
    blademaster.skills = {{"AOwk", 1}};
    blademaster.items = {{"phea", 1}};
    blademaster.level = 2;
    blademaster.experience = 300;
    ASSERT_EQ(army_of(armies, 1)->heroes.size(), 1u);
    EXPECT_EQ(army_of(armies, 1)->heroes[0], blademaster);
    // Heroes are no units.
    EXPECT_EQ(army_of(armies, 0)->units.size(), 2u);
}

TEST(Heroes, UnreadableValuesAreLeftOutOrUnset) {
    test::UnitWorld world = test::two_player_world();
    world.heroes[0].experience.reset();                    // the experience field is not readable
    world.heroes[0].items[3] = test::WorldItem{"r#tc", 5};  // a code without a text
    world.heroes[0].skills[0].level_index = 0xFFFFFFFF;   // the level stops at the largest value
    ImageReader reader(world);
    auto armies = reader.read();
    const ArmyHero& paladin = army_of(armies, 0)->heroes.at(0);
    EXPECT_EQ(paladin.experience, std::nullopt);
    // The level is still read even though the experience is not.
    EXPECT_EQ(paladin.level, 3u);
    // Replacing the slot with a code that is not a valid four-letter code drops that item, so only
    // "pghe" is left.
    EXPECT_EQ(paladin.items, (std::vector<HeroItem>{{"pghe", 2}}));
    EXPECT_EQ(paladin.skills.at(0), (CodeCount{"AHhb", 0xFFFFFFFF}));
}

// When the world has no handle table, nothing about it is logged and the layout keeps no address
// for it. Levels stay unset, while items are still read.
TEST(Heroes, WithoutTheHandleTableLevelsStayUnset) {
    test::UnitWorld world = test::two_player_world();
    world.with_handle_table = false;
    ImageReader reader(world);
    auto armies = reader.read();
    for (const std::string& line : reader.lines) EXPECT_EQ(line.find("handle table"), std::string::npos) << line;
    const ArmyHero& paladin = army_of(armies, 0)->heroes.at(0);
    EXPECT_EQ(paladin.level, std::nullopt);
    EXPECT_EQ(paladin.items.size(), 2u);
    EXPECT_FALSE(reader.state.layout->handle_table_address);
}

// A copy of red's paladin with no experience, skills or items, marked as an illusion or not.
test::WorldHero second_paladin(bool illusion) {
    test::WorldHero hero = test::two_player_world().heroes[0];
    hero.illusion = illusion;
    hero.experience = 0;
    hero.skills.clear();
    hero.items = {};
    return hero;
}

TEST(Heroes, AnIllusionIsNotCounted) {
    // Both orders are tried, so the illusion is dropped whether it comes before or after the real
    // paladin.
    for (bool illusion_first : {false, true}) {
        test::UnitWorld world = test::two_player_world();
        if (illusion_first) world.heroes.insert(world.heroes.begin(), second_paladin(true));
        else world.heroes.insert(world.heroes.begin() + 1, second_paladin(true));
        ImageReader reader(world);
        auto armies = reader.read();
        // The flag offset is found by comparing the pair of same-code heroes owned by one player.
        EXPECT_EQ(reader.lines.at(3), "mem: illusion flag at +0x2c4\n");
        EXPECT_EQ(reader.state.layout->illusion_flag_offset, 0x2C4u);
        const auto& heroes = army_of(armies, 0)->heroes;
        ASSERT_EQ(heroes.size(), 1u) << illusion_first;
        // The experience of 520 identifies the real paladin. The illusion's was set to 0.
        EXPECT_EQ(heroes[0].experience, 520) << "the real paladin stays";
        EXPECT_EQ(heroes[0].items.size(), 2u);
    }
}

// Two real paladins do not differ at any flag offset, so none can be found. Without a flag,
// same-code heroes collapse into the first one.
TEST(Heroes, TwoRealHeroesOfOneCodeStayOnlyOnceTheFlagIsKnown) {
    test::UnitWorld world = test::two_player_world();
    world.heroes.push_back(second_paladin(false));
    // No flag can be found from two real heroes: only the first one stays.
    ImageReader unknown(world);
    auto armies = unknown.read();
    EXPECT_FALSE(unknown.state.layout->illusion_flag_offset);
    ASSERT_EQ(army_of(armies, 0)->heroes.size(), 1u);
    EXPECT_EQ(army_of(armies, 0)->heroes[0].experience, 520);

    // An illusion showed the flag earlier: then the two real paladins both stay.
    test::UnitWorld with_illusion = test::two_player_world();
    with_illusion.heroes.push_back(second_paladin(true));
    ImageReader reader(with_illusion);
    EXPECT_EQ(army_of(reader.read(), 0)->heroes.size(), 1u);
    EXPECT_EQ(reader.state.layout->illusion_flag_offset, 0x2C4u);
    // The layout kept from the earlier read already knows the flag, so after the rewrite neither
    // real paladin is taken for an illusion.
    reader.rewrite(world);
    EXPECT_EQ(army_of(reader.read_later(), 0)->heroes.size(), 2u);
}

// Heroes are only paired within one owner, so paladins of red and blue give no flag.
TEST(Heroes, HeroesOfDifferentOwnersWithOneCodeAreNoPair) {
    test::UnitWorld world = test::two_player_world();
    world.heroes[1].code = "Hpal";
    ImageReader reader(world);
    auto armies = reader.read();
    EXPECT_EQ(army_of(armies, 0)->heroes.size(), 1u);
    EXPECT_EQ(army_of(armies, 1)->heroes.size(), 1u);
    EXPECT_FALSE(reader.state.layout->illusion_flag_offset);
}

// Collects the key and object of every confirmed instance in the item registry, then looks up an
// item by its key.
TEST(Heroes, ItemsComeFromTheItemRegistryBySlotWord) {
    ImageReader reader(test::two_player_world());
    reader.read();
    const UnitLayout& layout = *reader.state.layout;
    // 1006 is the 0x3ee that the fake game logs as the item registry.
    ASSERT_EQ(layout.item_registry_id, 1006u);
    ReadPass pass(reader.client);
    ItemPairs items;
    for (const RegistryEntry& entry : reader.state.registry_entries) {
        if (entry.registry_id != 1006) continue;
        for (const ConfirmedInstance& instance : pass.confirmed_instances(entry.instance_list_head)) {
            items.push_back({instance.key, instance.object});
        }
    }
    ASSERT_EQ(items.size(), 6u);  // three carried, three on the ground
    EXPECT_EQ(read_item_entry(items, reader.client, items[0].first), (HeroItem{"pghe", 2}));
    // A key that belongs to no instance gives no item.
    EXPECT_EQ(read_item_entry(items, reader.client, 0x1234), std::nullopt);
}

// Entries are 16 bytes: a u32 tag at +0 and the object pointer at +8. The handle's low 32 bits (5)
// pick the entry. The object must repeat the whole handle at +32 before its u32 at +208 is read.
TEST(HandleTable, EntriesResolveOnlyWhenLiveAndRepeatingTheirHandle) {
    auto owned = std::make_unique<test::MemoryImage>();
    const std::uint64_t base = 0x30000000, array = base + 0x1000, object = base + 0x100;
    owned->add_region(base, 0x20000);
    test::MemoryImage& image = *owned;
    GameClient client = test::image_client(std::move(owned));
    const std::uint64_t handle = (std::uint64_t{7} << 32) | 5;
    image.write_u32(array + 5 * 16, 0xFFFFFFFE);
    image.write_u64(array + 5 * 16 + 8, object);
    image.write_u64(object + 32, handle);
    image.write_u32(object + 208, 41);

    EXPECT_EQ(read_handle_object_u32(client, array, 5, handle), 41u);
    // A handle with a different high part does not match the one stored in the object.
    EXPECT_EQ(read_handle_object_u32(client, array, 5, handle + (std::uint64_t{1} << 32)), std::nullopt);
    EXPECT_EQ(read_handle_object_u32(client, array, 6, handle), std::nullopt);  // tag 0: not live
    // Entry 0x100000 lies far past the 0x20000-byte region, so it cannot be read.
    EXPECT_EQ(read_handle_object_u32(client, array, 0x100000, handle), std::nullopt);
    // A tag of 0xFFFFFFFF marks the entry as not live, unlike 0xFFFFFFFE.
    image.write_u32(array + 5 * 16, 0xFFFFFFFF);
    EXPECT_EQ(read_handle_object_u32(client, array, 5, handle), std::nullopt);
}

TEST(HandleTable, CodeGlobalsAreRipRelativeLoadsInsideTheImage) {
    const std::uint64_t image = 0x140000000, code = image + 0x1000;
    // mov rax, [rip+0x100]; mov rax, [rip-0x2000] (before the image); mov rax, [rip+0x100] again at +14.
    std::vector<std::uint8_t> bytes = {0x48, 0x8B, 0x05, 0x00, 0x01, 0x00, 0x00, 0x48, 0x8B, 0x05,
                                       0x00, 0xE0, 0xFF, 0xFF, 0x48, 0x8B, 0x05, 0xF2, 0x00, 0x00, 0x00, 0x48, 0x8B};
    std::vector<std::uint64_t> found = {image + 0x20};
    collect_code_globals(image, image + 0x4000, code, bytes, found);
    // The first load targets code + 7 + 0x100. The third, at +14, targets code + 21 + 0xF2, which
    // is the same address, so it is added only once. The pre-filled entry stays first, and the two
    // trailing bytes are not a full load.
    EXPECT_EQ(found, (std::vector<std::uint64_t>{image + 0x20, code + 7 + 0x100}));
}

TEST(HandleTable, AnAccessorWithoutTheCallGivesOnlyItsOwnGlobals) {
    ImageReader reader(test::two_player_world());
    const std::uint64_t accessor = reader.built.place.image_base + 0x2200;
    // Not "sub rsp, 28h; call": the callee that loads the real table is not followed.
    reader.image().write_u32(accessor, 0x28EC8390);
    auto armies = reader.read();
    EXPECT_FALSE(reader.state.layout->handle_table_address);
    EXPECT_EQ(army_of(armies, 0)->heroes.at(0).level, std::nullopt);

    // With the call back but the code read cut to 8 bytes, the call is not followed either.
    ImageReader short_code(test::two_player_world());
    // Only 8 bytes can be read at the accessor, too few to follow the call.
    short_code.image().limit_read(accessor, 8);
    short_code.read();
    EXPECT_FALSE(short_code.state.layout->handle_table_address);
    short_code.image().limit_read(accessor, 9);
    // The table is still unset, so a later read tries again, and with 9 readable bytes it finds
    // the table.
    short_code.read_later();
    EXPECT_TRUE(short_code.state.layout->handle_table_address);
}

}  // namespace
}  // namespace tarvo
