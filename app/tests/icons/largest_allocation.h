// The largest single operator new request since the last reset, so tests can
// show that a lying size in a file was refused before anything was allocated.
#pragma once

#include <cstddef>

namespace tarvo::test {

void reset_largest_allocation();
std::size_t largest_allocation();

}  // namespace tarvo::test
