/*
 * Tests build_names_and_icons. It reads a game storage written into a temporary folder and fills
 * an ObjectNamesHolder with name tables keyed by language and kind, taken from the Strings files
 * under each locale's units folder. It returns a GameIcons whose map gives each unit code the PNG
 * bytes of its art. The Build helper writes exactly the given files, runs one build and keeps the
 * holder and the result for lookups. The tests cover which files and lines give names, a holder
 * that was already set, a storage that fails to open, how an art path becomes an image file, and
 * memory limits on huge inputs.
 */
#include "icons/names_icons_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "largest_allocation.h"
#include "support/game_images.h"
#include "support/game_storage.h"
#include "support/hostile_bodies.h"
#include "support/resident_growth.h"
#include "support/sanitizer.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

using test::names_file;
using test::names_path;
using test::StorageFile;
using test::units_file;

// Language indexes as the name tables key them; here en comes from the enUS folder and pl from
// plPL.
constexpr std::uint8_t en = 0, pl = 1;

const std::string kButtons = "ReplaceableTextures\\CommandButtons\\";

// A 4x4 DXT1 texture of one block whose colour is the only thing that differs between icons;
// 0x001F decodes to blue and 0xF800 to red, as the checks below show.
std::string small_dds(std::uint16_t colour) {
    return test::dds_file(4, 4, "DXT1", test::dxt_colour_block(colour, 0, 0));
}

// One build over a storage holding exactly `files`, into a holder of its own.
struct Build {
    test::TempDir temp;
    ObjectNamesHolder names;
    // Holds an error until the constructor assigns the result of the build.
    Result<GameIcons> icons = make_error("not built");

    explicit Build(const std::vector<StorageFile>& files) {
        test::write_game_storage(temp.path(), files);
        icons = build_names_and_icons(temp.path(), names);
    }

    // Each of three steps can miss and gives nullopt: the holder may be unset, the language and
    // kind may have no table, or the code may be absent. The match is exact, so callers pass codes
    // in lower case, as the builder stores them ("AIlf" is looked up as "ailf").
    std::optional<std::string> name(std::uint8_t language, ObjectKind kind, const std::string& code) const {
        const ObjectNames* all = names.get();
        if (all == nullptr) return std::nullopt;
        auto table = all->find({language, kind});
        if (table == all->end()) return std::nullopt;
        auto found = table->second.find(code);
        if (found == table->second.end()) return std::nullopt;
        return found->second;
    }

    // Goes through the Result with ->, so it is only meaningful after a successful build; a code
    // with no icon gives a null IconBytes.
    IconBytes icon(const std::string& code) const {
        auto found = icons->icons.find(code);
        return found == icons->icons.end() ? nullptr : found->second;
    }
};

TEST(NamesBuilder, KindsLanguagesSkinFilesAndTheFirstNameOfACode) {
    // The kind comes from the file name, as the expectations show: ItemAbilityStrings gives items,
    // UpgradeItemStrings upgrades, CampaignAbilityStrings abilities and HumanUnitStrings units.
    // Notes.txt, and a file placed outside the units folder, give nothing.
    Build build({
        {names_path("enUS", "ItemAbilityStrings.txt"), names_file({{"AIlf", "Item Life"}})},
        {names_path("enUS", "UpgradeItemStrings.txt"), names_file({{"Rhme", "Forged Swords"}})},
        {names_path("enUS", "CampaignAbilityStrings.txt"), names_file({{"AHbz", "Blizzard"}})},
        {names_path("enUS", "HumanUnitStrings.txt"), names_file({{"hfoo", "Footman"}, {"HFOO", "Shout"}, {"hpea", "Peasant"}})},
        {names_path("enUS", "HumanUnitSkinStrings.txt"), names_file({{"hpea", "Skin Peasant"}})},
        {names_path("plPL", "HumanUnitStrings.txt"), names_file({{"hfoo", "Piechur"}})},
        {names_path("koKR", "HumanUnitStrings.txt"), ""},
        {names_path("enUS", "Notes.txt"), names_file({{"hkni", "Not a names file"}})},
        {"war3.w3mod:_locales\\enus.w3mod:HumanUnitStrings.txt", names_file({{"hkni", "Outside the units folder"}})},
    });
    ASSERT_TRUE(build.icons.ok()) << build.icons.error();
    EXPECT_EQ(build.name(en, ObjectKind::item, "ailf"), "Item Life");
    EXPECT_EQ(build.name(en, ObjectKind::upgrade, "rhme"), "Forged Swords");
    EXPECT_EQ(build.name(en, ObjectKind::ability, "ahbz"), "Blizzard");
    EXPECT_EQ(build.name(en, ObjectKind::unit, "hfoo"), "Footman");  // [HFOO] comes later and loses
    // The skin file's name wins although HumanUnitStrings also has hpea, because skin files are
    // read first and the first name of a code is kept.
    EXPECT_EQ(build.name(en, ObjectKind::unit, "hpea"), "Skin Peasant");
    EXPECT_EQ(build.name(pl, ObjectKind::unit, "hfoo"), "Piechur");
    EXPECT_EQ(build.name(en, ObjectKind::unit, "hkni"), std::nullopt);
    // Only tables with names are kept: the empty Korean file leaves none.
    EXPECT_EQ(build.names.get()->size(), 5u);
}

TEST(NamesBuilder, CommasQuotesByteOrderMarksAndIgnoredLines) {
    Build build({
        {names_path("enUS", "HumanUnitStrings.txt"),
         "\xEF\xBB\xBF[hfoo]\nName=Storm, Earth and Fire\n[hpea]\nName=\"Storm, Earth and Fire\"\n"
         "[hkni]\nName = Knight\n[hmpr]\nName=\"Priest, unclosed\n[hsor]\nName=  ,Sorceress\n"},
        {names_path("enUS", "OrcUnitStrings.txt"), "Name=Before any section\n[]\nName=Empty section\n[ogru]\nName=Grunt"},
    });
    ASSERT_TRUE(build.icons.ok());
    // The byte order mark before [hfoo] is skipped, and an unquoted value ends at its first comma.
    EXPECT_EQ(build.name(en, ObjectKind::unit, "hfoo"), "Storm");
    // Quotes keep the commas inside them and are themselves dropped.
    EXPECT_EQ(build.name(en, ObjectKind::unit, "hpea"), "Storm, Earth and Fire");
    // A key written with spaces around the equals sign is not read, so hkni gets no name.
    EXPECT_EQ(build.name(en, ObjectKind::unit, "hkni"), std::nullopt);
    // An unclosed quote does not protect the comma: the value is cut there and keeps its opening
    // quote.
    EXPECT_EQ(build.name(en, ObjectKind::unit, "hmpr"), "\"Priest");
    // Only spaces before the first comma leave an empty name, and an empty name is not stored.
    EXPECT_EQ(build.name(en, ObjectKind::unit, "hsor"), std::nullopt);
    // A last line with no newline is still read; the Name line before any section and the one
    // under [] give nothing.
    EXPECT_EQ(build.name(en, ObjectKind::unit, "ogru"), "Grunt");
    // hfoo, hpea, hmpr and ogru make the four names.
    EXPECT_EQ(build.names.get()->at({en, ObjectKind::unit}).size(), 4u);
}

TEST(NamesBuilder, NoNamesFileStillSetsTheNamesEmptyAndAFailedOpenSetsNothing) {
    // Only a units file: the names are set to an empty map, and BTNFootman has no image in this
    // storage, so there is no icon either.
    Build empty({{"war3.w3mod:units\\HumanUnitFunc.txt", units_file({{"hfoo", kButtons + "BTNFootman.blp"}})}});
    ASSERT_TRUE(empty.icons.ok());
    ASSERT_NE(empty.names.get(), nullptr);
    EXPECT_TRUE(empty.names.get()->empty());
    EXPECT_TRUE(empty.icons->icons.empty());

    test::TempDir nothing;
    ObjectNamesHolder names;
    Result<GameIcons> failed = build_names_and_icons(nothing.path(), names);
    EXPECT_EQ(failed.error(), "no .build.info: No such file or directory");
    // The failed open leaves the holder unset instead of empty.
    EXPECT_EQ(names.get(), nullptr);
}

TEST(NamesBuilder, NamesAlreadySetStayAndTheIconsAreStillMade) {
    test::TempDir temp;
    test::write_game_storage(temp.path(), {
        {names_path("enUS", "HumanUnitStrings.txt"), names_file({{"hfoo", "Footman"}})},
        {"war3.w3mod:units\\HumanUnitFunc.txt", units_file({{"hfoo", kButtons + "BTNFootman.blp"}})},
        {"war3.w3mod:" + kButtons + "BTNFootman.dds", small_dds(0xF800)},
    });
    ObjectNamesHolder names;
    // The holder takes only its first set, so the names from the build are dropped and "First"
    // stays, while the icons are still made.
    ASSERT_TRUE(names.set({{{en, ObjectKind::unit}, {{"hfoo", "First"}}}}));
    Result<GameIcons> icons = build_names_and_icons(temp.path(), names);
    ASSERT_TRUE(icons.ok());
    EXPECT_EQ(names.get()->at({en, ObjectKind::unit}).at("hfoo"), "First");
    EXPECT_EQ(icons->icons.size(), 1u);
    // install is the folder passed in, the one holding .build.info.
    EXPECT_EQ(icons->install, temp.path());
}

TEST(IconsBuilder, CandidatesArtSharingAndTheFirstArtOfACode) {
    Build build({
        {"war3.w3mod:units\\HumanUnitFunc.txt",
         units_file({{"hfoo", kButtons + "BTNFootman.blp"},
                     {"hpea", kButtons + "BTNFootman.blp"},
                     {"hrif", "replaceabletextures/commandbuttons/btnfootman.blp"},
                     {"hkni", kButtons + "BTNKnight.blp"},
                     {"hmpr", kButtons + "BTNPriest.blp"},
                     {"hdhw", kButtons + "BTNPriest.blp"},
                     {"hsor", kButtons + "BTNSorceress"},
                     {"hgyr", kButtons + "BTNBroken.blp"},
                     {"hmtm", kButtons + "BTNMissing.blp"}})},
        // Skin files come first; later files cannot change a code's art.
        {"war3.w3mod:units\\HumanUnitSkinFunc.txt", units_file({{"HMPR", kButtons + "BTNFootman.blp"}})},
        {"war3.w3mod:units\\OrcUnitFunc.txt", units_file({{"hpea", kButtons + "BTNSorceress.blp"}})},
        {"war3.w3mod:" + kButtons + "BTNFootman.dds", small_dds(0x001F)},
        {"war3.w3mod:_hd.w3mod:" + kButtons + "BTNFootman.dds", small_dds(0x07E0)},
        // A BLP under the first root hides the HD texture, and is not decoded.
        {"war3.w3mod:" + kButtons + "BTNKnight.blp", test::blp_file()},
        {"war3.w3mod:_hd.w3mod:" + kButtons + "BTNKnight.dds", small_dds(0x07E0)},
        {"war3.w3mod:_de.w3mod:" + kButtons + "BTNPriest.dds", small_dds(0xF800)},
        {"war3.w3mod:" + kButtons + "BTNSorceress.tga", small_dds(0xFFFF)},  // content decides, not the name
        {"war3.w3mod:" + kButtons + "BTNBroken.dds", "DDS broken"},
        {"war3.w3mod:_hd.w3mod:" + kButtons + "BTNBroken.dds", small_dds(0x07E0)},
    });
    ASSERT_TRUE(build.icons.ok());
    const IconMap& icons = build.icons->icons;
    // Six codes have icons: hfoo, hpea, hrif, hmpr, hdhw and hsor; hkni, hgyr and hmtm have none.
    EXPECT_EQ(icons.size(), 6u);
    ASSERT_NE(build.icon("hfoo"), nullptr);
    EXPECT_EQ(build.icon("hfoo"), build.icon("hpea"));  // one buffer for one art path
    ASSERT_NE(build.icon("hrif"), nullptr);
    EXPECT_NE(build.icon("hrif"), build.icon("hfoo"));  // another way of writing it: its own entry
    // The two buffers are separate but hold equal bytes, because both spellings reach the same
    // texture.
    EXPECT_EQ(*build.icon("hrif"), *build.icon("hfoo"));
    // Blue means the colour 0x001F, so the texture under war3.w3mod: beat the _hd one made from
    // 0x07E0.
    EXPECT_EQ(test::decode_reference_png(*build.icon("hfoo")).pixels[0], (test::Rgba8{0, 0, 255, 255}));
    EXPECT_EQ(build.icon("hkni"), nullptr);
    EXPECT_EQ(build.icon("hmpr"), build.icon("hfoo"));  // its art from the skin file
    // Only the _de root holds this texture, and its 0xF800 comes out red.
    EXPECT_EQ(test::decode_reference_png(*build.icon("hdhw")).pixels[0], (test::Rgba8{255, 0, 0, 255}));
    EXPECT_NE(build.icon("hsor"), nullptr);  // no '.': the stem is the whole path
    EXPECT_EQ(build.icon("hgyr"), nullptr);  // the first readable candidate failed; no other is tried
    EXPECT_EQ(build.icon("hmtm"), nullptr);
}

TEST(IconsBuilder, IconsAboveThePixelBudgetAreRefusedBeforeTheirPixelsAreAllocated) {
    // 16384 squared is 268435456 pixels: at four bytes each that is the 1 GiB named below, and at
    // three bytes each the PNG's 768 MiB.
    constexpr std::uint32_t kSide = 16384;
    test::TempDir temp;
    {
        // 128 MiB of DXT1 blocks and a PNG long enough to be believed; both
        // pack into a storage of a few hundred KB.
        std::vector<StorageFile> files;
        files.push_back({"war3.w3mod:units\\HumanUnitFunc.txt",
                         units_file({{"hdds", kButtons + "BTNHugeDds.blp"},
                                     {"hpng", kButtons + "BTNHugePng.blp"},
                                     {"hfoo", kButtons + "BTNFootman.blp"}})});
        files.push_back({"war3.w3mod:" + kButtons + "BTNHugeDds.dds", test::dds_file(kSide, kSide, "DXT1", "")});
        // DXT1 stores half a byte per pixel, so 16384 * 16384 / 2 = 128 MiB of zero blocks follow
        // the header.
        files.back().content.resize(files.back().content.size() + std::size_t{kSide} * kSide / 2);
        files.push_back({"war3.w3mod:" + kButtons + "BTNHugePng.dds", test::blank_grey_png(kSide, kSide, 1u << 20)});
        // A small valid icon shows that the build goes on after refusing the two large ones.
        files.push_back({"war3.w3mod:" + kButtons + "BTNFootman.dds", small_dds(0x001F)});
        test::write_game_storage(temp.path(), files);
    }
    ObjectNamesHolder names;
    // Reset just before the build, so only its requests are counted.
    test::reset_largest_allocation();
    Result<GameIcons> icons = build_names_and_icons(temp.path(), names);
    ASSERT_TRUE(icons.ok()) << icons.error();
    EXPECT_FALSE(icons->icons.contains("hdds"));
    EXPECT_FALSE(icons->icons.contains("hpng"));
    EXPECT_TRUE(icons->icons.contains("hfoo"));
    // Reading the DDS file takes at most 256 MiB (the storage reader doubles
    // its buffer past the file's 128 MiB); its pixels would take 1 GiB and
    // the PNG's 768 MiB.
    EXPECT_LE(test::largest_allocation(), (std::size_t{256} << 20) + 1);
}

TEST(IconsBuilder, AHugeDataFileIsReadWithMemoryThatFollowsTheCodesKept) {
    test::TempDir temp;
    {
        // 256 MiB of unit data in a record of a few hundred KB: three codes
        // over and over, beside the tooltips of the real files.
        test::Repetition units{
            "[hfoo]\nArt=" + kButtons + "BTNFootman.blp\n",
            "[hfoo]\nArt=Other.blp\nTip=Train a |cffffcc00F|rootman, the basic melee unit, at the Barracks.\n"
            "[hpea]\nArt=" + kButtons + "BTNPeasant.blp\nUbertip=\"Gathers gold, lumber, and builds.\"\n",
            0, "[hkni]\nArt=" + kButtons + "BTNFootman.blp\n"};
        // Repeats the middle part as often as fits into 256 MiB beside the head and tail; the
        // division rounds down, leaving up to one repetition short, which is why the assertion
        // below asks only for 255 MiB.
        units.count = ((std::size_t{256} << 20) - units.head.size() - units.tail.size()) / units.unit.size();
        ASSERT_GE(units.size(), std::size_t{255} << 20);
        test::StorageBuilder builder;
        // The whole unit data is one zlib-compressed record, so the build has to inflate it while
        // reading, although the storage on disk is small.
        KeyPrefix record = builder.add_record(test::blte_single("Z" + test::zlib_of(units)));
        test::add_game_files(builder,
                             {{"war3.w3mod:" + kButtons + "BTNFootman.dds", small_dds(0x001F)},
                              {"war3.w3mod:" + kButtons + "BTNPeasant.dds", small_dds(0xF800)}},
                             {{"war3.w3mod:units\\HumanUnitFunc.txt", {record}}});
        builder.write(temp.path());
    }
    ObjectNamesHolder names;
    Result<GameIcons> icons = make_error("not built");
    // The 64 MiB limit below is a quarter of the inflated data, so the build cannot have held the
    // whole file in memory at once.
    std::size_t growth = test::peak_resident_growth([&] { icons = build_names_and_icons(temp.path(), names); });
    ASSERT_TRUE(icons.ok()) << icons.error();
    // hfoo, hpea and hkni; the repeated [hfoo] sections with Other.blp do not replace the first
    // Art of hfoo.
    EXPECT_EQ(icons->icons.size(), 3u);
    EXPECT_EQ(icons->icons.at("hfoo"), icons->icons.at("hkni"));  // the first art of hfoo, not Other.blp
    EXPECT_NE(icons->icons.at("hpea"), icons->icons.at("hfoo"));
    // The memory figure is checked only without AddressSanitizer.
    if (!test::kAddressSanitizer) {
        EXPECT_LT(growth, 64 * test::kMiB);
    }
}

}  // namespace
}  // namespace tarvo
