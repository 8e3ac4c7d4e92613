// A user's Documents tree for the replay-folder tests: folders, preferences
// files and replay files with chosen last-write times.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace tarvo::test {

// Creates the file (and its folders) with the given contents.
inline void write_file(const std::filesystem::path& path, const std::string& contents = "") {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// Sets the last-write time of the path itself (a link is not followed).
inline void set_mtime(const std::filesystem::path& path, int64_t unix_seconds, long nanoseconds = 0) {
    timespec times[2] = {{unix_seconds, nanoseconds}, {unix_seconds, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

inline void write_replay(const std::filesystem::path& path, int64_t unix_seconds, long nanoseconds = 0) {
    write_file(path, "replay");
    set_mtime(path, unix_seconds, nanoseconds);
}

inline int64_t file_time(int64_t unix_seconds, long nanoseconds = 0) {
    return unix_seconds_to_file_time(unix_seconds) + nanoseconds / 100;
}

}  // namespace tarvo::test
