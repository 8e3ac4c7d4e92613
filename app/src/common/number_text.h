// Number texts of the reports.
//
// Integers and hexadecimal forms come straight from {fmt}, whose "{}", "{:x}",
// "{:08x}", "{:02}" and "{:+}" give the same text as the reports ask for (a
// signed value shown in hexadecimal is first cast to the unsigned type of its
// width). Floats need the functions below: {fmt} switches to exponent form on
// its own and writes "nan" where the reports write "NaN".
#pragma once

#include <cstddef>
#include <string>

namespace tarvo {

// The shortest decimal digits that read back as the same value: the value is
// d.ddd x 10^exponent with the first `count` bytes of `digits` as "dddd" (no
// trailing zeros, "0" for zero). Finite values only.
struct ShortestDigits {
    bool negative = false;
    char digits[24] = {};
    std::size_t count = 0;
    int exponent = 0;
};
ShortestDigits shortest_digits(float value);
ShortestDigits shortest_digits(double value);

// Room that put_shortest_text needs with limits between 1e-20 and 1e20.
inline constexpr std::size_t kShortestTextRoom = 48;

// Writes a finite value's shortest digits at `out` and returns the end: in
// plain form with a whole value keeping ".0" (1523.0, 0.25) when its magnitude
// is zero or in [plain_min, plain_below), else in exponent form (1e16,
// -2.5e-9). Needs kShortestTextRoom bytes.
char* put_shortest_text(char* out, float value, float plain_min, float plain_below);
char* put_shortest_text(char* out, double value, double plain_min, double plain_below);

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
