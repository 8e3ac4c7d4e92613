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

std::optional<std::string> app_data_folder() {
    if (auto app_data = env_text("APPDATA")) return app_data;
    if (auto xdg = env_text("XDG_DATA_HOME"); xdg && xdg->starts_with('/')) return xdg;
    if (auto home = env_text("HOME"); home && !home->empty()) return *home + "/.local/share";
    return std::nullopt;
}

}  // namespace tarvo
