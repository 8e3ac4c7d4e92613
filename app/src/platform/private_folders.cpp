#include "platform/private_folders.h"

#include <cerrno>
#include <system_error>

#include <sys/stat.h>

namespace tarvo {

namespace {

Error system_error(int error_number) { return make_error(std::generic_category().message(error_number)); }

// Makes one folder whose parent is there. A folder already there, also
// through a link, counts as made; so does one another process made meanwhile.
Status make_one_folder(const std::filesystem::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return {};
        return system_error(ENOTDIR);
    }
    if (errno != ENOENT) return system_error(errno);
    if (::mkdir(folder.c_str(), 0700) == 0) return {};
    const int error = errno;
    if (error == EEXIST && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
    return system_error(error);
}

}  // namespace

Status make_private_folders(const std::filesystem::path& folder) {
    // std::filesystem::create_directories would give each folder 0777 less the
    // umask: readable by every user on most systems.
    std::filesystem::path prefix;
    for (const std::filesystem::path& part : folder) {
        prefix /= part;
        if (part.empty() || part == prefix.root_path()) continue;  // a trailing "/", or the root
        Status made = make_one_folder(prefix);
        if (!made) return made;
    }
    return {};
}

}  // namespace tarvo
