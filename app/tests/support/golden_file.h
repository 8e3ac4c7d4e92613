// Golden files: expected output kept beside the tests.
#pragma once

#include <string>

namespace tarvo::test {

// Expects `text` to equal the file at `path` byte for byte; with the
// environment variable TARVO_UPDATE_GOLDEN=1 it rewrites the file instead.
void expect_golden_file(const std::string& path, const std::string& text);

}  // namespace tarvo::test
