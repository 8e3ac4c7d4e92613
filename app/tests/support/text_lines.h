// The lines of a captured text (a log, a report), without their line breaks.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace tarvo::test {

inline std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace tarvo::test
