#include "support/file_time.h"

#include <sys/stat.h>

namespace tarvo::test {

FileTime modified_time(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return {};
    return {info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

}  // namespace tarvo::test
