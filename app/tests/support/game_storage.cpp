/*
 * Lays out a game install's storage for tests with StorageBuilder. A file path's ':'-separated
 * parts name nested TVFS roots; root_of groups the files into a tree of RootNode, and add_roots
 * stores that tree innermost first. The top root's key becomes the VFS root. demo_game_files gives
 * a small fixed set of name, art and icon files. write_game_sample builds a large sample of a
 * given shape, mixing such files with filler paths over a shared pool of records. Every file must
 * be placed with root_of before add_roots runs, because each root's listing is encoded once.
 */
#include "support/game_storage.h"

#include <map>

#include <fmt/format.h>

#include "support/game_images.h"
#include "support/storage_sample.h"

namespace tarvo::test {

namespace {

// One TVFS root: its files and the nested roots it names.
struct RootNode {
    std::vector<TvfsFile> files;
    std::map<std::string, RootNode> children;
};

// Walks each segment that ends in ':' down the tree, creating nodes as needed, and strips it from
// path. For "war3.w3mod:_hd.w3mod:X\\a.dds" it descends into war3.w3mod and then _hd.w3mod and
// leaves "X\\a.dds". A path with no ':' stays in top.
RootNode& root_of(RootNode& top, std::string& path) {
    RootNode* node = &top;
    for (std::size_t colon; (colon = path.find(':')) != std::string::npos;) {
        node = &node->children[path.substr(0, colon)];
        path.erase(0, colon + 1);
    }
    return *node;
}

// Innermost roots first: an entry needs the key of the root it names.
KeyPrefix add_roots(StorageBuilder& builder, RootNode& node) {
    // The children come from a std::map, so they are added in name order. Each one is listed in
    // its parent as name + "\\", pointing at the child's key, which is also registered with
    // add_nested_root.
    for (auto& [name, child] : node.children) {
        KeyPrefix key = add_roots(builder, child);
        builder.add_nested_root(key);
        node.files.push_back({name + "\\", {key}});
    }
    // The root's listing is encoded by tvfs_root_bytes, split into zlib BLTE chunks of 64 KiB and
    // stored as one record, whose key is returned.
    return builder.add_record(blte_zlib_chunks(tvfs_root_bytes(node.files), 65536));
}

// `first` followed by i in three base-36 digits, so codes repeat after 36^3 = 46656: i = 1297 with
// 'n' gives "n101".
std::string sample_code(std::size_t i, char first) {
    constexpr std::string_view digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    return fmt::format("{}{}{}{}", first, digits[i / 1296 % 36], digits[i / 36 % 36], digits[i % 36]);
}

}  // namespace

void add_game_files(StorageBuilder& builder, const std::vector<StorageFile>& files,
                    const std::vector<TvfsFile>& stored_files) {
    RootNode top;
    for (const StorageFile& file : files) {
        std::string path = file.path;
        // A file with content gets the key of a newly added content record; the stored files below
        // keep keys already in the builder.
        root_of(top, path).files.push_back({path, {builder.add_content(file.content)}});
    }
    for (const TvfsFile& file : stored_files) {
        std::string path = file.path;
        root_of(top, path).files.push_back({path, file.keys});
    }
    // Runs only after every file has been placed, since each root is encoded once.
    builder.set_vfs_root(add_roots(builder, top));
}

void write_game_storage(const std::filesystem::path& install, const std::vector<StorageFile>& files) {
    StorageBuilder builder;
    add_game_files(builder, files);
    builder.write(install);
}

std::string names_file(const std::vector<std::pair<std::string, std::string>>& names) {
    std::string out;
    // One section per code, as "[hfoo]\nName=Footman\n".
    for (const auto& [code, name] : names) out += fmt::format("[{}]\nName={}\n", code, name);
    return out;
}

std::string units_file(const std::vector<std::pair<std::string, std::string>>& art) {
    std::string out;
    for (const auto& [code, path] : art) out += fmt::format("[{}]\nArt={}\n", code, path);
    return out;
}

std::string names_path(const std::string& locale, const std::string& file_name) {
    // Locale name files sit two roots deep: names_path("enUS", "A.txt") gives
    // "war3.w3mod:_locales\\enUS.w3mod:units\\A.txt".
    return "war3.w3mod:_locales\\" + locale + ".w3mod:units\\" + file_name;
}

std::vector<StorageFile> demo_game_files() {
    const std::string buttons = "ReplaceableTextures\\CommandButtons\\";
    std::string footman_blocks;
    // 16 by 16 DXT5 blocks fill the 64 by 64 icon. Alpha end points 255 and 0 with zero alpha
    // indices make it opaque, and the colour indices change with i.
    for (int i = 0; i < 16 * 16; ++i) footman_blocks += dxt5_block(255, 0, 0, 0x001F, 0xF800, 0x1B1B1B1Bu + i);
    std::string blademaster_blocks;
    // 8 by 8 colour-only blocks of 8 bytes each fill the 32 by 32 DX10 file, whose format 71 is
    // BC1.
    for (int i = 0; i < 8 * 8; ++i) blademaster_blocks += dxt_colour_block(0x07E0, 0x0010, 0xE4E4E4E4u);
    std::vector<Rgba8> scroll_palette = {{255, 255, 255, 0}, {200, 160, 60, 255}, {90, 40, 10, 255}};
    std::vector<std::uint8_t> scroll_pixels(32 * 32);
    // Indices cycle 0, 1, 2, so every third pixel uses the fully transparent first entry.
    for (std::size_t i = 0; i < scroll_pixels.size(); ++i) scroll_pixels[i] = static_cast<std::uint8_t>(i % 3);
    std::vector<Rgba8> wind_pixels(16 * 16, Rgba8{30, 120, 200, 255});

    // The art entries name .blp paths, while the stored icons spread over war3.w3mod, _hd.w3mod
    // and _de.w3mod in several formats: BTNScroll.dds holds a PNG, BTNWindWalkOn.dds a BMP and
    // BTNKnight.blp a BLP. The English HumanUnitStrings starts with a UTF-8 byte order mark, and
    // hpea shares the footman's icon.
    return {
        {names_path("enUS", "HumanUnitStrings.txt"), "\xEF\xBB\xBF" + names_file({{"hfoo", "Footman"}, {"hpea", "Peasant"}})},
        {names_path("enUS", "OrcUnitStrings.txt"), names_file({{"Obla", "Blademaster"}, {"hkni", "Knight"}})},
        {names_path("enUS", "ItemStrings.txt"), names_file({{"stwp", "Scroll of Town Portal"}})},
        {names_path("enUS", "OrcAbilityStrings.txt"), names_file({{"AOwk", "\"Wind Walk, Rank 1\""}})},
        {names_path("enUS", "HumanUpgradeStrings.txt"), names_file({{"Rorb", "Orb Upgrade \u2014 Rank 1"}})},
        {names_path("plPL", "HumanUnitStrings.txt"), names_file({{"hfoo", "Piechur"}})},
        {"war3.w3mod:Units\\HumanUnitFunc.txt",
         units_file({{"hfoo", buttons + "BTNFootman.blp"}, {"hpea", buttons + "BTNFootman.blp"},
                     {"hkni", buttons + "BTNKnight.blp"}})},
        {"war3.w3mod:Units\\OrcUnitFunc.txt", units_file({{"Obla", buttons + "BTNHeroBlademaster.blp"}})},
        {"war3.w3mod:Units\\ItemFunc.txt", units_file({{"stwp", buttons + "BTNScroll.blp"}})},
        {"war3.w3mod:Units\\OrcAbilityFunc.txt", units_file({{"AOwk", buttons + "BTNWindWalkOn.blp"}})},
        {"war3.w3mod:" + buttons + "BTNFootman.dds", dds_file(64, 64, "DXT5", footman_blocks)},
        {"war3.w3mod:_hd.w3mod:" + buttons + "BTNHeroBlademaster.dds", dds_dx10_file(32, 32, 71, blademaster_blocks)},
        {"war3.w3mod:" + buttons + "BTNKnight.blp", blp_file()},
        {"war3.w3mod:_de.w3mod:" + buttons + "BTNScroll.dds", palette_png(32, 32, scroll_palette, scroll_pixels)},
        {"war3.w3mod:" + buttons + "BTNWindWalkOn.dds", bmp_file(16, 16, 24, wind_pixels)},
        {"war3.w3mod:UI\\readme.txt", "Line one\nSecond LINE mentions Footman\n"},
        {"war3.w3mod:UI\\binary.bin", std::string("\x00\x01\xfe\xff", 4)},
    };
}

// A smaller shape: 20000 filler paths, 250 art codes over 150 images and 500 names per language.
GameSampleShape quick_game_sample_shape() {
    GameSampleShape shape;
    shape.paths = 20'000;
    shape.art_codes = 250;
    shape.images = 150;
    shape.names_per_language = 500;
    return shape;
}

GameSample write_game_sample(const std::filesystem::path& install, const GameSampleShape& shape) {
    GameSample sample;
    std::vector<StorageFile> files;
    const char* const kinds[] = {"Unit", "Item", "Ability", "Upgrade"};
    const char* const locales[] = {"enUS", "plPL", "zhCN", "koKR"};
    for (const char* locale : locales) {
        for (std::size_t k = 0; k < 4; ++k) {
            std::string text;
            // Spreads the names over four files per locale by i mod 4: with 500 names each file
            // holds 125 sections, and sample.names reaches 500 per locale, 2000 in all.
            for (std::size_t i = k; i < shape.names_per_language; i += 4) {
                text += fmt::format("[{}]\nName={} {} {}\nTip=Train {} ({})\nHotkey=A\n", sample_code(i, 'n'), kinds[k],
                                    locale, i, i, kinds[k]);
                ++sample.names;
            }
            files.push_back({names_path(locale, fmt::format("Human{}Strings.txt", kinds[k])), text});
        }
    }
    std::string art[4];
    for (std::size_t i = 0; i < shape.art_codes; ++i) {
        // Art codes use the same sample_code as the names, so a code below both counts has both a
        // name and art. Its image is BTNArt{i mod images}: code 200 with 150 images uses BTNArt50,
        // stored as a .dds while the art names .blp.
        art[i % 4] += fmt::format("[{}]\nArt=ReplaceableTextures\\CommandButtons\\BTNArt{}.blp\nScale=1.0\n",
                                  sample_code(i, 'n'), i % shape.images);
    }
    for (std::size_t k = 0; k < 4; ++k) files.push_back({fmt::format("war3.w3mod:Units\\Human{}Func.txt", kinds[k]), art[k]});
    for (std::size_t j = 0; j < shape.images; ++j) {
        // Even images are 256 pixels a side and odd ones 64, each seeded by its number;
        // sample.images keeps the bytes in index order.
        std::uint32_t side = j % 2 == 0 ? 256 : 64;
        sample.images.push_back(dxt5_texture(side, side, static_cast<unsigned>(j)));
        files.push_back({fmt::format("war3.w3mod:_hd.w3mod:ReplaceableTextures\\CommandButtons\\BTNArt{}.dds", j),
                         sample.images.back()});
    }

    // The rest of the storage: paths of the storage sample over a pool of records.
    StorageBuilder builder;
    std::vector<IndexEntry> pool;
    // 256 records of 4096 bytes of sample text are added once; the filler paths only point at
    // them.
    for (unsigned i = 0; i < 256; ++i) {
        builder.add_content(sample_text(4096, i));
        pool.push_back(builder.last_entry());
    }
    std::vector<TvfsFile> filler;
    for (std::size_t i = 0; i < shape.paths; ++i) {
        // Each filler path copies a pool entry, cycling through the 256, but takes the key
        // test_key(i + 1), so many paths share a record's data under their own keys.
        IndexEntry entry = pool[i % pool.size()];
        entry.key = test_key(i + 1);
        builder.add_index_entry(entry);
        filler.push_back({"war3.w3mod:" + sample_path(i), {entry.key}});
    }
    // The filler goes in as stored files with those keys, so add_game_files adds no content for
    // them.
    add_game_files(builder, files, filler);
    builder.write(install);
    return sample;
}

}  // namespace tarvo::test
