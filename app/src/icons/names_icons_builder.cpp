#include "icons/names_icons_builder.h"

#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "casc/casc_storage.h"
#include "common/text.h"
#include "common/utf8.h"
#include "icons/data_files.h"
#include "icons/image_convert.h"

namespace tarvo {

namespace {

constexpr std::array<std::string_view, 3> kArtRoots = {"war3.w3mod:", "war3.w3mod:_hd.w3mod:", "war3.w3mod:_de.w3mod:"};
constexpr std::array<std::string_view, 3> kArtExtensions = {"dds", "blp", "tga"};

// Codes and art stems are lower-cased like the storage's own path keys.
std::string lower(std::string_view text) { return storage_path_key(std::string(text)); }

std::string names_prefix(std::string_view locale) {
    return "war3.w3mod:_locales\\" + std::string(locale) + ".w3mod:units\\";
}

// The paths the build reads, from one pass over the storage's files.
struct DataFilePaths {
    std::array<std::vector<std::string>, kLocaleFolders.size()> names;  // by language index
    std::vector<std::string> units;
};

DataFilePaths data_file_paths(const CascStorage& storage) {
    std::array<std::string, kLocaleFolders.size()> prefixes;
    for (std::size_t i = 0; i < prefixes.size(); ++i) prefixes[i] = names_prefix(kLocaleFolders[i]);
    DataFilePaths paths;
    for (const auto& [path, keys] : storage.files) {
        if (!path.ends_with(".txt")) continue;  // most files are not
        if (is_units_txt_path(path)) paths.units.push_back(path);
        if (!path.ends_with("strings.txt")) continue;
        for (std::size_t i = 0; i < prefixes.size(); ++i) {
            if (path.starts_with(prefixes[i])) paths.names[i].push_back(path);
        }
    }
    for (auto& list : paths.names) sort_in_file_order(list);
    sort_in_file_order(paths.units);
    return paths;
}

// Hands the values of `key` in a data file to `on_value` as the file is
// decoded. False when the file cannot be read: the values already handed on
// are then to be dropped, for an unreadable file is skipped without a word.
bool scan_data_file(const CascStorage& storage, const std::string& path, std::string_view key,
                    SectionValueReader::OnValue on_value) {
    SectionValueReader reader(key, std::move(on_value), true);
    Status read = casc_read_file_pieces(storage, path, [&](std::string_view piece) {
        reader.feed(piece);
        return Status{};
    });
    if (!read) return false;
    reader.finish();
    return true;
}

// Only the first name of each code is kept while a file is read, so memory
// follows the codes, not the file's length.
ObjectNames read_names_files(const CascStorage& storage, const DataFilePaths& paths) {
    ObjectNames names;
    for (std::size_t language = 0; language < paths.names.size(); ++language) {
        for (const std::string& path : paths.names[language]) {
            NameTable& table = names[NameTableKey{static_cast<std::uint8_t>(language), names_file_kind(path)}];
            NameTable found;  // this file's first name of each code the table lacks
            bool read = scan_data_file(storage, path, "Name=", [&](SectionValue& entry) {
                std::string_view name = entry.value;
                if (!entry.quoted) name = name.substr(0, name.find(','));
                name = trim_white_space(name);
                if (name.empty()) return;
                std::string code = lower(entry.section);
                if (!table.contains(code)) found.try_emplace(std::move(code), name);
            });
            if (read) table.merge(found);
        }
    }
    std::erase_if(names, [](const auto& entry) { return entry.second.empty(); });
    return names;
}

struct ArtEntry {
    std::string code;  // as written
    std::string art;   // as written
};

// The first art of each code, over the files in order; kept as each file is
// read, as the names are.
std::vector<ArtEntry> read_art_list(const CascStorage& storage, const DataFilePaths& paths) {
    std::vector<ArtEntry> art_list;
    std::unordered_set<std::string> seen;
    for (const std::string& path : paths.units) {
        std::vector<ArtEntry> found;
        std::unordered_set<std::string> found_codes;
        bool read = scan_data_file(storage, path, "Art=", [&](SectionValue& entry) {
            std::string code = lower(entry.section);
            if (seen.contains(code) || !found_codes.insert(std::move(code)).second) return;
            found.push_back({std::move(entry.section), std::move(entry.value)});
        });
        if (!read) continue;
        seen.merge(found_codes);
        art_list.insert(art_list.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    return art_list;
}

// The art path without its extension, with '\' between folders, lower-cased.
std::string art_stem(std::string_view art) {
    std::string stem(art);
    for (char& c : stem) {
        if (c == '/') c = '\\';
    }
    stem = lower(stem);
    std::size_t dot = stem.rfind('.');
    if (dot != std::string::npos) stem.resize(dot);
    return stem;
}

// The icon of one art path: the first candidate that reads is the only one converted.
std::optional<IconBytes> art_icon(const CascStorage& storage, std::string_view art) {
    std::string stem = art_stem(art);
    for (std::string_view root : kArtRoots) {
        for (std::string_view extension : kArtExtensions) {
            std::string candidate = std::string(root) + stem + "." + std::string(extension);
            if (!storage.files.contains(candidate)) continue;
            auto bytes = casc_read_file(storage, candidate);
            if (!bytes) continue;
            auto png = convert_image_to_png(*bytes);
            if (!png) return std::nullopt;
            return std::make_shared<const std::string>(std::move(*png));
        }
    }
    return std::nullopt;
}

IconMap icons_of(const CascStorage& storage, const std::vector<ArtEntry>& art_list) {
    IconMap icons;
    std::unordered_map<std::string, std::optional<IconBytes>> art_cache;  // by art path as written
    for (const ArtEntry& entry : art_list) {
        auto cached = art_cache.find(entry.art);
        if (cached == art_cache.end()) cached = art_cache.emplace(entry.art, art_icon(storage, entry.art)).first;
        if (cached->second) icons[lower(entry.code)] = *cached->second;
    }
    return icons;
}

}  // namespace

ObjectNames read_game_names(const CascStorage& storage) { return read_names_files(storage, data_file_paths(storage)); }

IconMap make_game_icons(const CascStorage& storage) {
    return icons_of(storage, read_art_list(storage, data_file_paths(storage)));
}

Result<GameIcons> build_names_and_icons(const std::filesystem::path& install, ObjectNamesHolder& names) {
    auto storage = casc_open(install);
    if (!storage) return make_error(storage.error());
    DataFilePaths paths = data_file_paths(*storage);
    names.set(read_names_files(*storage, paths));
    std::vector<ArtEntry> art_list = read_art_list(*storage, paths);
    return GameIcons{decode_utf8_lossy(install.string()), icons_of(*storage, art_list)};
}

std::size_t name_count(const ObjectNames* names) {
    std::size_t count = 0;
    if (names == nullptr) return count;
    for (const auto& [key, table] : *names) count += table.size();
    return count;
}

}  // namespace tarvo
