/*
 * Wraps a POSIX directory stream as a move-only listing that yields one entry at a time with its
 * name, joined path, link flag, folder flag and last-write time. Each entry is first looked up
 * without following links, so a link's own type and time are recorded. For a link, a second lookup
 * follows it to decide whether it leads to a folder.
 */
#include "platform/directory.h"

#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/clock.h"

namespace tarvo {

namespace {

// Converts a stat timestamp to file-time ticks; nanoseconds below 100 are dropped.
int64_t file_time_of(const timespec& time) {
    return unix_seconds_to_file_time(static_cast<int64_t>(time.tv_sec)) + time.tv_nsec / 100;
}

}  // namespace

std::optional<DirectoryListing> DirectoryListing::open(const std::filesystem::path& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return std::nullopt;
    return DirectoryListing(dir, folder);
}

DirectoryListing::DirectoryListing(DirectoryListing&& other) noexcept
    : dir_(std::exchange(other.dir_, nullptr)), folder_(std::move(other.folder_)) {}

DirectoryListing& DirectoryListing::operator=(DirectoryListing&& other) noexcept {
    if (this != &other) {
        // The stream this listing already holds is closed before it takes over the other's. The
        // moved-from listing keeps a null stream, so its destructor closes nothing.
        if (dir_ != nullptr) closedir(dir_);
        dir_ = std::exchange(other.dir_, nullptr);
        folder_ = std::move(other.folder_);
    }
    return *this;
}

DirectoryListing::~DirectoryListing() {
    if (dir_ != nullptr) closedir(dir_);
}

std::optional<Result<DirEntry>> DirectoryListing::next() {
    while (true) {
        dirent* record = readdir(dir_);
        if (record == nullptr) return std::nullopt;  // the end, or a listing that broke off
        // These two are skipped inside the loop, so a folder holding only them ends the listing at
        // once.
        if (std::strcmp(record->d_name, ".") == 0 || std::strcmp(record->d_name, "..") == 0) continue;

        DirEntry entry;
        entry.name = record->d_name;
        entry.path = folder_ / entry.name;
        struct stat info {};
        // The lookup is made relative to the open directory's descriptor with the bare name, not
        // through the joined path.
        if (fstatat(dirfd(dir_), record->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return Result<DirEntry>(make_error("cannot read the entry " + entry.path.string()));
        }
        entry.is_link = S_ISLNK(info.st_mode);
        entry.last_write = file_time_of(info.st_mtim);
        if (entry.is_link) {
            // A link to a folder is listed as a folder (and as a link).
            struct stat target {};
            // A broken link, or a link to something other than a folder, is recorded as not a
            // folder; a failed lookup here is not an error.
            entry.is_directory = fstatat(dirfd(dir_), record->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
        } else {
            entry.is_directory = S_ISDIR(info.st_mode);
        }
        return Result<DirEntry>(std::move(entry));
    }
}

bool is_existing_directory(const std::filesystem::path& path) {
    std::error_code error;
    // The error_code overload turns a failed check into false instead of an exception.
    return std::filesystem::is_directory(path, error);
}

}  // namespace tarvo
