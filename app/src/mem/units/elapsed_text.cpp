#include "mem/units/elapsed_text.h"

#include <cstdint>

#include <fmt/format.h>

namespace tarvo {

namespace {

// `whole`, then `fraction` as `digits` decimals without trailing zeros, then the unit.
std::string with_decimals(std::uint64_t whole, std::uint64_t fraction, int digits, const char* unit) {
    std::string text = std::to_string(whole);
    if (fraction != 0) {
        std::string decimals = fmt::format("{:0{}}", fraction, digits);
        decimals.erase(decimals.find_last_not_of('0') + 1);
        text += "." + decimals;
    }
    return text + unit;
}

}  // namespace

std::string elapsed_text(std::chrono::nanoseconds duration) {
    std::uint64_t ns = duration.count() < 0 ? 0 : static_cast<std::uint64_t>(duration.count());
    if (ns >= 1'000'000'000) return with_decimals(ns / 1'000'000'000, ns % 1'000'000'000, 9, "s");
    if (ns >= 1'000'000) return with_decimals(ns / 1'000'000, ns % 1'000'000, 6, "ms");
    if (ns >= 1'000) return with_decimals(ns / 1'000, ns % 1'000, 3, "µs");
    return std::to_string(ns) + "ns";
}

}  // namespace tarvo
