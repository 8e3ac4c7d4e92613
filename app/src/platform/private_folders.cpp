#include "platform/private_folders.h"

#include <cerrno>
#include <iterator>
#include <string>
#include <system_error>

#include <sys/stat.h>

namespace tarvo {

namespace {

Error system_error(int error_number) { return make_error(std::generic_category().message(error_number)); }

std::string quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

// A link whose target is missing: mkdir would fail with "File exists".
Status dangling_link(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::path target = std::filesystem::read_symlink(folder, error);
    if (error) return system_error(EEXIST);
    return make_error(quoted(folder) + " is a link to " + quoted(target) + ", which does not exist");
}

// Makes one folder whose parent is there. A folder already there, also
// through a link, counts as made; so does one another process made meanwhile.
Status make_one_folder(const std::filesystem::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return {};
        return system_error(ENOTDIR);
    }
    if (errno != ENOENT) return system_error(errno);
    if (::lstat(folder.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) return dangling_link(folder);
    if (::mkdir(folder.c_str(), 0700) == 0) return {};
    const int error = errno;
    if (error == EEXIST && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
    return system_error(error);
}

// A folder that the caller says is there.
Status folder_there(const std::filesystem::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? Status{} : system_error(ENOTDIR);
    if (errno != ENOENT) return system_error(errno);
    if (::lstat(folder.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) return dangling_link(folder);
    return make_error(quoted(folder) + " does not exist");
}

std::size_t part_count(const std::filesystem::path& path) {
    const std::filesystem::path normal = path.lexically_normal();
    std::size_t count = 0;
    for (const std::filesystem::path& part : normal) {
        if (!part.empty()) ++count;
    }
    return count;
}

}  // namespace

Status make_private_folders(const std::filesystem::path& folder, const std::filesystem::path& below) {
    // std::filesystem::create_directories would give each folder 0777 less the
    // umask: readable by every user on most systems.
    if (!below.empty()) {
        if (Status there = folder_there(below); !there) return there;
    }
    const std::size_t kept = below.empty() ? 0 : part_count(below);  // there, with all above it
    std::filesystem::path prefix;
    std::size_t index = 0;
    for (const std::filesystem::path& part : folder.lexically_normal()) {
        prefix /= part;
        if (part.empty()) continue;  // a trailing "/"
        ++index;
        if (index <= kept || part == prefix.root_path()) continue;
        Status made = make_one_folder(prefix);
        if (!made) return made;
    }
    return {};
}

}  // namespace tarvo
