/*
 * Reads the user's folders from environment variables, falling through them in a fixed order and
 * taking a value only when it is set and valid UTF-8.
 */
#include "platform/folders.h"

#include <cstdlib>

#include "common/utf8.h"

namespace tarvo {

std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    std::string text(value);
    if (!is_valid_utf8(text)) return std::nullopt;
    return text;
}

std::optional<std::string> user_profile_folder() {
    if (auto profile = env_text("USERPROFILE")) return profile;
    return env_text("HOME");
}

std::optional<AppDataFolder> app_data_folder() {
    // Any APPDATA that is set and valid UTF-8 is taken, even an empty one, since only absent
    // values fall through.
    if (auto app_data = env_text("APPDATA")) return AppDataFolder{*app_data, false, ""};
    if (auto xdg = env_text("XDG_DATA_HOME"); xdg && xdg->starts_with('/')) return AppDataFolder{*xdg, true, ""};
    // An empty HOME would give "/.local/share" at the file-system root, so it is passed over.
    if (auto home = env_text("HOME"); home && !home->empty()) {
        return AppDataFolder{*home + "/.local/share", true, *home};
    }
    return std::nullopt;
}

}  // namespace tarvo
