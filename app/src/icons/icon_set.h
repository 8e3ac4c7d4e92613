// The game's icons, published once for the whole process.
//
// The icon-preload thread stores the result of its one build here: the icons,
// or nothing when the build failed. Until then, and after a failed build,
// there are no icons; readers on any thread never wait for it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tarvo {

// The PNG bytes of one icon, never changed; codes whose art is the same file
// share one buffer.
using IconBytes = std::shared_ptr<const std::string>;

// Lower-cased object code -> PNG bytes.
using IconMap = std::unordered_map<std::string, IconBytes>;

struct GameIcons {
    std::string install;  // the install folder as displayed
    IconMap icons;
};

// Stores the build's result unless one is stored already (the first one
// stays); true when this one was stored. Nothing stands for a failed build.
bool set_icon_set(std::optional<GameIcons> icons);

// The stored icons; nullptr while nothing is stored or the build failed.
const GameIcons* loaded_icons();

// The icon of an object code, matched after full Unicode lower-casing; the
// map holds lower-case codes only.
std::optional<IconBytes> icon_lookup(const GameIcons& icons, std::string_view id);

}  // namespace tarvo
