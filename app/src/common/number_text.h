// Number texts of the reports.
//
// Integers and hexadecimal forms come straight from {fmt}, whose "{}", "{:x}",
// "{:08x}", "{:02}" and "{:+}" give the same text as the reports ask for (a
// signed value shown in hexadecimal is first cast to the unsigned type of its
// width). Floats need the functions below: {fmt} switches to exponent form on
// its own and writes "nan" where the reports write "NaN".
#pragma once

#include <string>

namespace tarvo {

// The shortest decimal digits that read back as the same value: the value is
// d.ddd x 10^exponent with `digits` = "dddd" (no trailing zeros, "0" for zero).
struct ShortestDigits {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};
ShortestDigits shortest_digits(float value);
ShortestDigits shortest_digits(double value);

// Places the decimal point into the digits without exponent: "1523", "0.0001",
// "120000"; with `keep_point` a whole value ends in ".0".
std::string plain_digits_text(const ShortestDigits& d, bool keep_point);

// Places the digits in exponent form: "1e16", "-2.5e-9".
std::string exponent_digits_text(const ShortestDigits& d);

// The plain form "{}": shortest round trip, never an exponent, a whole value
// without a point (1523, 0.25, 10000000000000000); "NaN", "inf", "-inf".
std::string plain_number_text(float value);
std::string plain_number_text(double value);

// The debug form "{:?}": as the plain form, but a whole value keeps ".0" and a
// magnitude of at least 1e16 or below 1e-4 (not zero) is written with an
// exponent (1523.0, 1e16, 5e-5).
std::string debug_number_text(float value);
std::string debug_number_text(double value);

// "{:.N}": exactly `decimals` digits after the point, correctly rounded (ties
// to even on the exact binary value); "NaN", "inf", "-inf".
std::string fixed_number_text(double value, int decimals);

}  // namespace tarvo
