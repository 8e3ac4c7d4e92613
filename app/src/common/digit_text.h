// Whole numbers typed by users or stored in probe files: digits of one base
// and nothing else, with an optional leading "+" where the caller allows it.
#pragma once

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

namespace tarvo {

// At least one digit of the base (10 or 16, either letter case), nothing else.
inline bool all_digits(std::string_view text, int base) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [base](char c) {
        if (c >= '0' && c <= '9') return true;
        return base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
    });
}

// Digits only (no sign, no white space) in the base; none when they do not fit.
template <class Int>
std::optional<Int> parse_digits(std::string_view digits, int base) {
    if (!all_digits(digits, base)) return std::nullopt;
    Int value{};
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// The text after one leading "+", if it has one.
inline std::string_view without_plus(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    return text;
}

}  // namespace tarvo
