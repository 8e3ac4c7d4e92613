// Whether a benchmark runs briefly on small data (TARVO_BENCH_QUICK=1, the
// runs of scripts/test.sh) and prints the same figures.
#pragma once

#include <cstdlib>
#include <string_view>

namespace tarvo::test {

inline bool bench_quick_run() {
    const char* quick = std::getenv("TARVO_BENCH_QUICK");
    return quick != nullptr && std::string_view(quick) == "1";
}

}  // namespace tarvo::test
