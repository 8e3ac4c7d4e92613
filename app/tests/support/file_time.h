// The modification time of a file, to tell whether a step wrote to a store.
#pragma once

#include <cstdint>
#include <string>

namespace tarvo::test {

struct FileTime {
    std::int64_t sec = 0;
    std::int64_t nsec = 0;
    bool operator==(const FileTime&) const = default;
};

// Zero for a file that cannot be read.
FileTime modified_time(const std::string& path);

// The later of the database file's and its write-ahead log's ("-wal") times:
// a save in that mode writes the log alone.
FileTime store_modified_time(const std::string& db_path);

}  // namespace tarvo::test
