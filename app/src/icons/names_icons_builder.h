// The one build of the game's localized names and icons from its storage.
//
// Runs on the calling thread and writes nothing to disk. The names are stored
// into the holder before the icon stage starts, so name lookups work while
// the icons are still being made.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>

#include "casc/casc_storage.h"
#include "common/result.h"
#include "icons/icon_set.h"
#include "icons/object_names.h"

namespace tarvo {

// The storage's locale folder of each interface language index.
inline constexpr std::array<std::string_view, 4> kLocaleFolders = {"enus", "plpl", "zhcn", "kokr"};

// Opens the storage of `install`, fills `names` (unless it is set already;
// also when no names are found) and returns the icons. The error is the
// storage's own when it cannot be opened.
Result<GameIcons> build_names_and_icons(const std::filesystem::path& install, ObjectNamesHolder& names);

// The two stages of a build over an opened storage: the names of every
// language, and the icons of every code that names art.
ObjectNames read_game_names(const CascStorage& storage);
IconMap make_game_icons(const CascStorage& storage);

// The total number of names over every table; 0 for none.
std::size_t name_count(const ObjectNames* names);

}  // namespace tarvo
