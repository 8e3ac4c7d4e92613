// Directory listings with what each entry's listing record says: whether it
// is a folder, whether it is a link, and its last-write time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include <dirent.h>

#include "common/result.h"

namespace tarvo {

struct DirEntry {
    std::string name;            // the entry's name as stored (bytes, maybe not UTF-8)
    std::filesystem::path path;  // the listed folder joined with the name
    bool is_directory = false;   // a folder, or a link that leads to one
    bool is_link = false;        // a symbolic link (of any kind)
    int64_t last_write = 0;      // the entry's own time, 100 ns ticks since 1601-01-01 UTC
};

// One pass over a folder's entries ("." and ".." left out), in the order the
// file system lists them. Move-only; closes the folder when destroyed.
class DirectoryListing {
public:
    // None when the folder cannot be listed.
    static std::optional<DirectoryListing> open(const std::filesystem::path& folder);

    DirectoryListing(DirectoryListing&& other) noexcept;
    DirectoryListing& operator=(DirectoryListing&& other) noexcept;
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;
    ~DirectoryListing();

    // The next entry, an error for an entry that cannot be read, none at the end.
    std::optional<Result<DirEntry>> next();

private:
    DirectoryListing(DIR* dir, std::filesystem::path folder) : dir_(dir), folder_(std::move(folder)) {}

    DIR* dir_ = nullptr;
    std::filesystem::path folder_;
};

// The path is a directory, also through a link; false when it cannot be checked.
bool is_existing_directory(const std::filesystem::path& path);

}  // namespace tarvo
