/*
 * Pins down three number texts: plain_number_text never uses an exponent and drops a whole value's
 * ".0"; debug_number_text keeps the ".0" and switches to exponent form at large or small
 * magnitudes; fixed_number_text prints a set count of decimals. Float inputs use their own
 * shortest digits, not those of the widened double. The last test checks the {fmt} integer formats
 * the reports rely on.
 */
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/number_text.h"

namespace tarvo {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

template <class Float>
struct FormCase {
    Float value;
    const char* plain;
    const char* debug;
};

// Taking the array by reference lets N be deduced, and each row checks both forms.
template <class Float, std::size_t N>
void expect_forms(const FormCase<Float> (&cases)[N]) {
    for (const FormCase<Float>& c : cases) {
        EXPECT_EQ(plain_number_text(c.value), c.plain) << c.plain;
        EXPECT_EQ(debug_number_text(c.value), c.debug) << c.debug;
    }
}

// The debug form switches to an exponent at 1e16 and from 5e-5 down, while 9999999999999998 and
// 1e-4 are still written out; both forms keep the sign of -0.0 and print NaN and the infinities
// the same way.
TEST(NumberText, PlainAndDebugFormsOfDoubles) {
    FormCase<double> cases[] = {
        {1523.0, "1523", "1523.0"},
        {0.1, "0.1", "0.1"},
        {-2.5, "-2.5", "-2.5"},
        {0.0, "0", "0.0"},
        {-0.0, "-0", "-0.0"},
        {1e16, "10000000000000000", "1e16"},
        {1.2345e20, "123450000000000000000", "1.2345e20"},
        {9999999999999998.0, "9999999999999998", "9999999999999998.0"},
        {1e-4, "0.0001", "0.0001"},
        {5e-5, "0.00005", "5e-5"},
        {-1.5e-7, "-0.00000015", "-1.5e-7"},
        {0.30000000000000004, "0.30000000000000004", "0.30000000000000004"},
        {kNaN, "NaN", "NaN"},
        {kInf, "inf", "inf"},
        {-kInf, "-inf", "-inf"},
    };
    expect_forms(cases);
}

TEST(NumberText, FloatsUseTheirOwnShortestDigits) {
    FormCase<float> cases[] = {
        {0.72f, "0.72", "0.72"},  // as a double this would be 0.7200000286102295
        {1.0f, "1", "1.0"},
        {16777216.0f, "16777216", "16777216.0"},
        {1e16f, "10000000000000000", "1e16"},
        {3.4028235e38f, "340282350000000000000000000000000000000", "3.4028235e38"},
        {1e-5f, "0.00001", "1e-5"},
    };
    expect_forms(cases);
}

// Rounding works on the stored binary value, with ties to even: 0.125 and 0.375 are exact ties and
// become 0.12 and 0.38, 2.5 and 3.5 become 2 and 4, and -1.005 is stored just short of the tie and
// gives -1.00.
TEST(NumberText, FixedDecimals) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {1.0, 2, "1.00"},   {2.345, 1, "2.3"},  {0.125, 2, "0.12"},  // ties go to even on the exact value
        {0.375, 2, "0.38"}, {2.5, 0, "2"},      {3.5, 0, "4"},
        {-0.0, 1, "-0.0"},  {-1.005, 2, "-1.00"}, {1234567.891, 3, "1234567.891"},
        {kNaN, 2, "NaN"},   {kInf, 1, "inf"},   {-kInf, 1, "-inf"},
        {0.72f, 3, "0.720"},
    };
    for (const Case& c : cases) EXPECT_EQ(fixed_number_text(c.value, c.decimals), c.text) << c.text;
}

// The integer forms the reports use are {fmt}'s own; this pins down that they
// give the expected text.
TEST(NumberText, IntegerFormsComeFromFmt) {
    // x gives lowercase hex with no prefix, and a zero-padded width pads but never truncates, as
    // 123 at width 2 shows. + forces a sign on positives, and > and < align within the given
    // width.
    EXPECT_EQ(fmt::format("{:x}", 0x7ff6a1b2c3d4ULL), "7ff6a1b2c3d4");
    EXPECT_EQ(fmt::format("{:012x}", 0x1a2bULL), "000000001a2b");
    EXPECT_EQ(fmt::format("{:08x}", static_cast<std::uint32_t>(-1)), "ffffffff");
    EXPECT_EQ(fmt::format("{:02}", 7), "07");
    EXPECT_EQ(fmt::format("{:02}", 123), "123");
    EXPECT_EQ(fmt::format("{:+}", 5), "+5");
    EXPECT_EQ(fmt::format("{:+}", -5), "-5");
    EXPECT_EQ(fmt::format("{:>6}|{:<4}|", 42, 7), "    42|7   |");
}

}  // namespace
}  // namespace tarvo
