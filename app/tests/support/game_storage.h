// Game storages for the names and icons tests: files given by their full
// storage paths ("war3.w3mod:units\humanunitfunc.txt"), each ':' opening a
// nested root as in the game's storage, and the game's text data files.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "storage_builder.h"

namespace tarvo::test {

struct StorageFile {
    std::string path;     // full storage path, any case
    std::string content;
};

// Adds the files (one zlib record each), the files whose records are in the
// builder already, and their roots; names the outermost root. `builder.write`
// then writes the storage.
void add_game_files(StorageBuilder& builder, const std::vector<StorageFile>& files,
                    const std::vector<TvfsFile>& stored_files = {});

// A storage holding exactly these files, written under `install`.
void write_game_storage(const std::filesystem::path& install, const std::vector<StorageFile>& files);

// "[code]\nName=name\n" per pair: the shape of the game's names files.
std::string names_file(const std::vector<std::pair<std::string, std::string>>& names);
// "[code]\nArt=path\n" per pair: the shape of the game's unit data files.
std::string units_file(const std::vector<std::pair<std::string, std::string>>& art);

// Where the builder reads the names of a locale folder ("enus").
std::string names_path(const std::string& locale, const std::string& file_name);

// A small game storage for manual runs and the program's tests: English and
// Polish names, unit data naming DDS, PNG, BMP and BLP art; "hfoo" and "Obla"
// have icons, "hpea" shares the footman's art, "hkni" has only a BLP.
std::vector<StorageFile> demo_game_files();

// The benchmark's storage: `paths` filler paths of the storage sample beside
// `art_codes` codes sharing `images` DXT5 images (256x256 and 64x64 in turn)
// and `names_per_language` names in each of the four languages.
struct GameSampleShape {
    std::size_t paths = 300'000;
    std::size_t art_codes = 2'500;
    std::size_t images = 1'500;
    std::size_t names_per_language = 5'000;
};
GameSampleShape quick_game_sample_shape();

struct GameSample {
    std::vector<std::string> images;  // the DDS files, each stored as one zlib record
    std::size_t names = 0;            // over all languages
};
GameSample write_game_sample(const std::filesystem::path& install, const GameSampleShape& shape);

}  // namespace tarvo::test
