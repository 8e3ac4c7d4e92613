/*
 * Float texts are built in two steps: shortest_digits_of takes the shortest round-trip digits and
 * the decimal exponent from the scientific form of std::to_chars, and the put_ functions place
 * them either plainly, with the point among padding zeros, or as d.ddde±n. put_shortest picks
 * between the two by magnitude limits, plain_text always places plainly without a kept point, and
 * debug_text uses the limits 1e-4 and 1e16. Each text function first returns the report word for a
 * value that is not finite, so those never reach the digit steps.
 */
#include "common/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

namespace tarvo {

namespace {

// Without a precision, to_chars gives the shortest round trip: 1523.0 becomes "1.523e+03", read
// here as digits "1523", count 4, exponent 3, and zero becomes "0e+00", giving "0", count 1,
// exponent 0.
template <class Float>
ShortestDigits shortest_digits_of(Float value) {
    // The scientific form of to_chars carries the shortest digits: "-1.2345e+03".
    char buffer[64];
    const char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    const char* at = buffer;
    ShortestDigits d;
    if (*at == '-') {
        d.negative = true;
        ++at;
    }
    for (; at != end && *at != 'e'; ++at) {
        if (*at != '.') d.digits[d.count++] = *at;
    }
    const char* exponent = at == end ? end : at + 1;
    if (exponent != end && *exponent == '+') ++exponent;
    // from_chars does not accept a leading '+', so it is skipped first.
    std::from_chars(exponent, end, d.exponent);
    while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
    return d;
}

char* put(char* out, std::string_view text) {
    if (!text.empty()) std::memcpy(out, text.data(), text.size());  // an empty view may have no data
    return out + text.size();
}

// The bytes plain placement writes: the sign, the zeros the exponent asks
// for, the digits, and "0." or ".0".
std::size_t plain_digits_size(const ShortestDigits& d) {
    // Sign, at most |exponent| padding zeros, the digits, and two bytes for "0." or ".0". For "12"
    // with exponent 5 that is 1+5+2+2 = 10 bytes, enough for "120000.0".
    return 1 + static_cast<std::size_t>(std::abs(d.exponent)) + d.count + 2;
}

// Places the decimal point into the digits without exponent: "1523", "0.0001",
// "120000"; with `keep_point` a whole value ends in ".0". Needs
// plain_digits_size(d) bytes.
char* put_plain_digits(char* out, const ShortestDigits& d, bool keep_point) {
    if (d.negative) *out++ = '-';
    const std::string_view digits(d.digits, d.count);
    // With digits "1523", exponent 1 gives point 2 and "15.23"; exponent -2 gives point -1 and
    // "0.01523"; digits "12" with exponent 5 give "120000".
    int point = d.exponent + 1;  // digits before the decimal point
    if (point <= 0) {
        out = put(out, "0.");
        out = std::fill_n(out, -point, '0');
        return put(out, digits);
    }
    std::size_t whole = static_cast<std::size_t>(point);
    if (whole >= digits.size()) {
        out = put(out, digits);
        out = std::fill_n(out, whole - digits.size(), '0');
        return keep_point ? put(out, ".0") : out;
    }
    out = put(out, digits.substr(0, whole));
    *out++ = '.';
    return put(out, digits.substr(whole));
}

// Places the digits in exponent form: "1e16", "-2.5e-9"; at most 32 bytes.
char* put_exponent_digits(char* out, const ShortestDigits& d) {
    if (d.negative) *out++ = '-';
    *out++ = d.digits[0];
    if (d.count > 1) {
        *out++ = '.';
        out = put(out, std::string_view(d.digits + 1, d.count - 1));
    }
    *out++ = 'e';
    // A float or double exponent has at most three digits and a sign, so eight bytes are enough.
    return std::to_chars(out, out + 8, d.exponent).ptr;
}

template <class Float>
char* put_shortest(char* out, Float value, Float plain_min, Float plain_below) {
    ShortestDigits d = shortest_digits_of(value);
    Float magnitude = std::fabs(value);
    // Zero never takes the exponent form, so it comes out as "0.0".
    if (magnitude != 0 && (magnitude < plain_min || magnitude >= plain_below)) return put_exponent_digits(out, d);
    return put_plain_digits(out, d, true);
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
    ShortestDigits d = shortest_digits_of(value);
    // Sized for the worst case, then cut to the end pointer that put_plain_digits returns.
    std::string out(plain_digits_size(d), '\0');
    out.resize(static_cast<std::size_t>(put_plain_digits(out.data(), d, false) - out.data()));
    return out;
}

template <class Float>
std::string debug_text(Float value) {
    if (const char* word = non_finite_text(value)) return word;
    char buffer[kShortestTextRoom];
    return std::string(buffer, put_shortest(buffer, value, Float(1e-4), Float(1e16)));
}

}  // namespace

ShortestDigits shortest_digits(float value) { return shortest_digits_of(value); }
ShortestDigits shortest_digits(double value) { return shortest_digits_of(value); }

char* put_shortest_text(char* out, float value, float plain_min, float plain_below) {
    return put_shortest(out, value, plain_min, plain_below);
}
char* put_shortest_text(char* out, double value, double plain_min, double plain_below) {
    return put_shortest(out, value, plain_min, plain_below);
}

std::string plain_number_text(float value) { return plain_text(value); }
std::string plain_number_text(double value) { return plain_text(value); }
std::string debug_number_text(float value) { return debug_text(value); }
std::string debug_number_text(double value) { return debug_text(value); }

std::string fixed_number_text(double value, int decimals) {
    if (const char* word = non_finite_text(value)) return word;
    // A negative count of decimals is taken as zero; the precision reaches {fmt} as a nested
    // argument.
    return fmt::format("{:.{}f}", value, decimals < 0 ? 0 : decimals);
}

}  // namespace tarvo
