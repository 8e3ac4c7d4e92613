/*
 * Reads file modification times through stat, to the nanosecond, and picks the later of a store's
 * database file and its "-wal" log.
 */
#include "support/file_time.h"

#include <sys/stat.h>

namespace tarvo::test {

FileTime modified_time(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return {};
    return {info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

FileTime store_modified_time(const std::string& db_path) {
    FileTime file = modified_time(db_path);
    FileTime log = modified_time(db_path + "-wal");
    // Seconds decide first and nanoseconds break a tie; a missing log reads as zero and so loses
    // to the file.
    auto later = [](const FileTime& a, const FileTime& b) { return a.sec != b.sec ? a.sec > b.sec : a.nsec > b.nsec; };
    return later(log, file) ? log : file;
}

}  // namespace tarvo::test
