// A fresh directory for one test, removed with everything in it at the end.
#pragma once

#include <string>

namespace tarvo::test {

class TempDir {
public:
    TempDir();  // throws std::runtime_error when none can be made
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace tarvo::test
