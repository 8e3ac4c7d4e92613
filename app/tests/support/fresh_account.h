// A new user's account for one scope: a home without ~/.local/share and none
// of the variables that name the data folder, so that the store lands in the
// platform's per-user data folder.
#pragma once

#include <sys/stat.h>

#include <string>

#include "support/scoped_env.h"

namespace tarvo::test {

class FreshAccount {
public:
    // HOME names `home`; TARVO_HOME, APPDATA and XDG_DATA_HOME are unset.
    explicit FreshAccount(const std::string& home) : home_("HOME", home.c_str()) {}

private:
    ScopedEnv home_;
    ScopedEnv tarvo_home_{"TARVO_HOME", nullptr};
    ScopedEnv app_data_{"APPDATA", nullptr};
    ScopedEnv xdg_data_home_{"XDG_DATA_HOME", nullptr};
};

// The permission bits of a file or folder (links followed); -1 when it is missing.
inline int mode_bits(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return -1;
    return static_cast<int>(info.st_mode & 07777);
}

// Sets the process's umask for one scope.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
};

}  // namespace tarvo::test
