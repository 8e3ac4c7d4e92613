/*
 * Pins down the arithmetic helpers: saturating_cast from floating and integer types, and the
 * saturating, wrapping and checked forms of add, subtract and multiply. Each test calls a helper
 * directly and compares the result with a fixed expectation, using max_of and min_of to name each
 * target type's limits.
 */
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "common/arithmetic.h"

namespace tarvo {
namespace {

// Variable templates so the tables can name each target type's limits briefly; for an unsigned T,
// min_of is 0.
template <class T>
constexpr T max_of = std::numeric_limits<T>::max();
template <class T>
constexpr T min_of = std::numeric_limits<T>::min();

// Floating values truncate toward zero and then clamp to the target's range, and NaN gives zero;
// for example -1.9 truncates to -1, which fits both signed types but is below the unsigned
// minimum, so both unsigned columns hold 0.
TEST(Arithmetic, FloatToIntegerSaturatesAndNaNGivesZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each row gives one input and its expected result in four target types, so one value probes
    // the signed and unsigned edges together: 4294967295.0 is exactly the uint32 maximum and
    // passes through there but clamps for int32, while 4294967296.0 is one past it and clamps for
    // both 32-bit types.
    struct Case {
        double value;
        std::int32_t as_i32;
        std::uint32_t as_u32;
        std::int64_t as_i64;
        std::uint64_t as_u64;
    } cases[] = {
        {1.9, 1, 1, 1, 1},
        {-1.9, -1, 0, -1, 0},
        {-0.5, 0, 0, 0, 0},
        {nan, 0, 0, 0, 0},
        {inf, max_of<std::int32_t>, max_of<std::uint32_t>, max_of<std::int64_t>, max_of<std::uint64_t>},
        {-inf, min_of<std::int32_t>, 0, min_of<std::int64_t>, 0},
        {4294967295.0, max_of<std::int32_t>, 4294967295u, 4294967295, 4294967295u},
        {4294967296.0, max_of<std::int32_t>, max_of<std::uint32_t>, 4294967296, 4294967296u},
        {-2147483648.0, min_of<std::int32_t>, 0, -2147483648LL, 0},
        {-2147483649.0, min_of<std::int32_t>, 0, -2147483649LL, 0},
        {9223372036854775808.0, max_of<std::int32_t>, max_of<std::uint32_t>, max_of<std::int64_t>, 9223372036854775808u},
        {18446744073709551616.0, max_of<std::int32_t>, max_of<std::uint32_t>, max_of<std::int64_t>, max_of<std::uint64_t>},
        {-9223372036854775808.0, min_of<std::int32_t>, 0, min_of<std::int64_t>, 0},
    };
    // Streaming the input value makes a failure name its row.
    for (const Case& c : cases) {
        EXPECT_EQ(saturating_cast<std::int32_t>(c.value), c.as_i32) << c.value;
        EXPECT_EQ(saturating_cast<std::uint32_t>(c.value), c.as_u32) << c.value;
        EXPECT_EQ(saturating_cast<std::int64_t>(c.value), c.as_i64) << c.value;
        EXPECT_EQ(saturating_cast<std::uint64_t>(c.value), c.as_u64) << c.value;
    }
    // The same rules hold for float inputs and narrower targets: 300 is above the uint8 maximum of
    // 255, -1e9 is below the int16 minimum, and a float NaN still gives zero.
    EXPECT_EQ(saturating_cast<std::uint8_t>(300.0f), 255);
    EXPECT_EQ(saturating_cast<std::int16_t>(-1e9f), min_of<std::int16_t>);
    EXPECT_EQ(saturating_cast<std::uint32_t>(std::numeric_limits<float>::quiet_NaN()), 0u);
}

// Integer-to-integer casts clamp instead of wrapping: -5 becomes 0 in uint32, 2^40 becomes the
// uint32 maximum, and a value that fits, such as 7, passes unchanged.
TEST(Arithmetic, IntegerCastClamps) {
    EXPECT_EQ(saturating_cast<std::uint32_t>(std::int64_t{-5}), 0u);
    EXPECT_EQ(saturating_cast<std::uint32_t>(std::uint64_t{1} << 40), max_of<std::uint32_t>);
    EXPECT_EQ(saturating_cast<std::int32_t>(max_of<std::uint64_t>), max_of<std::int32_t>);
    EXPECT_EQ(saturating_cast<std::int64_t>(std::uint32_t{7}), 7);
}

// saturating_* pin at the type's bounds, wrapping_* reduce modulo 2^bits, and checked_* return
// std::nullopt on overflow and the exact value otherwise.
TEST(Arithmetic, SaturatingWrappingChecked) {
    EXPECT_EQ(saturating_add<std::uint32_t>(max_of<std::uint32_t>, 1), max_of<std::uint32_t>);
    EXPECT_EQ(saturating_add<std::int32_t>(min_of<std::int32_t>, -1), min_of<std::int32_t>);
    EXPECT_EQ(saturating_add<std::int32_t>(max_of<std::int32_t>, 1), max_of<std::int32_t>);
    EXPECT_EQ(saturating_sub<std::uint64_t>(3, 5), 0u);
    EXPECT_EQ(saturating_sub<std::int64_t>(min_of<std::int64_t>, 1), min_of<std::int64_t>);
    EXPECT_EQ(saturating_sub<std::int64_t>(max_of<std::int64_t>, -1), max_of<std::int64_t>);
    EXPECT_EQ(saturating_sub<std::int32_t>(5, 7), -2);
    // -70000 times 70000 is -4.9e9, below the int32 minimum, so the result pins there; two
    // negatives give +4.9e9 and pin at the maximum; and 300 times 300 is 90000, above the uint16
    // maximum of 65535.
    EXPECT_EQ(saturating_mul<std::int32_t>(-70000, 70000), min_of<std::int32_t>);
    EXPECT_EQ(saturating_mul<std::int32_t>(-70000, -70000), max_of<std::int32_t>);
    EXPECT_EQ(saturating_mul<std::uint16_t>(300, 300), max_of<std::uint16_t>);

    // The uint32 maximum plus 2 is 2^32 + 1, which is 1 modulo 2^32.
    EXPECT_EQ(wrapping_add<std::uint32_t>(max_of<std::uint32_t>, 2), 1u);
    EXPECT_EQ(wrapping_add<std::int32_t>(max_of<std::int32_t>, 1), min_of<std::int32_t>);
    EXPECT_EQ(wrapping_sub<std::uint64_t>(0, 1), max_of<std::uint64_t>);
    EXPECT_EQ(wrapping_sub<std::int8_t>(-128, 1), 127);
    EXPECT_EQ(wrapping_mul<std::uint16_t>(0xFFFF, 0xFFFF), 1);  // no promotion to signed int
    // The int64 maximum times 2 is 2^64 - 2, which reads as -2 after reduction modulo 2^64.
    EXPECT_EQ(wrapping_mul<std::int64_t>(max_of<std::int64_t>, 2), -2);

    EXPECT_EQ(checked_add<std::uint64_t>(max_of<std::uint64_t>, 1), std::nullopt);
    EXPECT_EQ(checked_add<std::uint64_t>(2, 3), 5u);
    EXPECT_EQ(checked_sub<std::uint32_t>(2, 3), std::nullopt);
    // 2^32 times 2^32 is 2^64, one past the uint64 range, so the checked form gives nullopt.
    EXPECT_EQ(checked_mul<std::uint64_t>(std::uint64_t{1} << 32, std::uint64_t{1} << 32), std::nullopt);
    EXPECT_EQ(checked_mul<std::int32_t>(-4, 5), -20);
}

}  // namespace
}  // namespace tarvo
