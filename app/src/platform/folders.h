// The user's folders and the environment, as the rest of the program sees them.
#pragma once

#include <optional>
#include <string>

namespace tarvo {

// The value of an environment variable; none when it is unset or not valid UTF-8.
// A present but empty value is returned as the empty text.
std::optional<std::string> env_text(const char* name);

// The user's home folder: USERPROFILE, else HOME; none when neither is set.
std::optional<std::string> user_profile_folder();

struct AppDataFolder {
    std::string path;
    // APPDATA names a folder that is there already; the platform's per-user
    // data folder (XDG_DATA_HOME, else ~/.local/share) may be missing on a new
    // account, and a program that needs it makes it.
    bool made_when_missing = false;
    // The folder that must be there already, below which the missing ones are
    // made: the home for ~/.local/share, which is never made; empty for
    // XDG_DATA_HOME, whose missing parents are made too.
    std::string made_below;
};

// The per-user application-data folder: APPDATA, else XDG_DATA_HOME when it
// is an absolute path (a relative one is invalid and ignored), else
// ~/.local/share; none when none of them can be formed.
std::optional<AppDataFolder> app_data_folder();

}  // namespace tarvo
