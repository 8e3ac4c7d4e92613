#include "common/number_text.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

namespace tarvo {

namespace {

template <class Float>
ShortestDigits shortest_digits_of(Float value) {
    // The scientific form of to_chars carries the shortest digits: "-1.2345e+03".
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    ShortestDigits d;
    if (!text.empty() && text.front() == '-') {
        d.negative = true;
        text.remove_prefix(1);
    }
    std::size_t e = text.find('e');
    for (char c : text.substr(0, e)) {
        if (c != '.') d.digits += c;
    }
    std::string_view exponent = text.substr(e + 1);
    if (!exponent.empty() && exponent.front() == '+') exponent.remove_prefix(1);
    std::from_chars(exponent.data(), exponent.data() + exponent.size(), d.exponent);
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

// The words of the reports for values that are not finite, or nothing.
template <class Float>
const char* non_finite_text(Float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    return nullptr;
}

template <class Float>
std::string plain_text(Float value) {
    if (const char* word = non_finite_text(value)) return word;
    return plain_digits_text(shortest_digits(value), false);
}

template <class Float>
std::string debug_text(Float value) {
    if (const char* word = non_finite_text(value)) return word;
    ShortestDigits d = shortest_digits(value);
    Float magnitude = std::fabs(value);
    if (magnitude != 0 && (magnitude < Float(1e-4) || magnitude >= Float(1e16))) return exponent_digits_text(d);
    return plain_digits_text(d, true);
}

}  // namespace

ShortestDigits shortest_digits(float value) { return shortest_digits_of(value); }
ShortestDigits shortest_digits(double value) { return shortest_digits_of(value); }

std::string plain_digits_text(const ShortestDigits& d, bool keep_point) {
    std::string out = d.negative ? "-" : "";
    int point = d.exponent + 1;  // digits before the decimal point
    if (point <= 0) {
        out += "0." + std::string(static_cast<std::size_t>(-point), '0') + d.digits;
    } else if (static_cast<std::size_t>(point) >= d.digits.size()) {
        out += d.digits + std::string(static_cast<std::size_t>(point) - d.digits.size(), '0');
        if (keep_point) out += ".0";
    } else {
        out += d.digits.substr(0, static_cast<std::size_t>(point)) + "." + d.digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

std::string exponent_digits_text(const ShortestDigits& d) {
    std::string out = d.negative ? "-" : "";
    out += d.digits.substr(0, 1);
    if (d.digits.size() > 1) out += "." + d.digits.substr(1);
    return out + "e" + std::to_string(d.exponent);
}

std::string plain_number_text(float value) { return plain_text(value); }
std::string plain_number_text(double value) { return plain_text(value); }
std::string debug_number_text(float value) { return debug_text(value); }
std::string debug_number_text(double value) { return debug_text(value); }

std::string fixed_number_text(double value, int decimals) {
    if (const char* word = non_finite_text(value)) return word;
    return fmt::format("{:.{}f}", value, decimals < 0 ? 0 : decimals);
}

}  // namespace tarvo
