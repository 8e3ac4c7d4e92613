/*
 * Compares a test's output with a stored golden file byte for byte, or, when TARVO_UPDATE_GOLDEN
 * is exactly "1", overwrites that file with the output and checks nothing.
 */
#include "support/golden_file.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace tarvo::test {

void expect_golden_file(const std::string& path, const std::string& text) {
    if (const char* update = std::getenv("TARVO_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << "missing golden file " << path;
    // Binary mode keeps line endings as stored, and ASSERT_TRUE has already returned from here if
    // the file would not open.
    std::string golden((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, golden) << "differs from " << path;
}

}  // namespace tarvo::test
