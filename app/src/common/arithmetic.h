// Arithmetic whose overflow behaviour is chosen at the call: saturating,
// wrapping or checked. Plain C++ arithmetic on outside values is avoided where
// it could overflow.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

namespace tarvo {

// Float to integer: truncates toward zero, saturates at the limits of `Int`,
// and NaN gives 0 (the ±infinities give the limits).
template <std::integral Int, std::floating_point Float>
Int saturating_cast(Float value) {
    if (std::isnan(value)) return 0;
    // 2^digits is exactly representable and is the first value above the range.
    const Float above = std::ldexp(Float(1), std::numeric_limits<Int>::digits);
    if (value >= above) return std::numeric_limits<Int>::max();
    if constexpr (std::is_signed_v<Int>) {
        if (value <= -above) return std::numeric_limits<Int>::min();
    } else {
        if (value <= Float(-1)) return 0;
    }
    return static_cast<Int>(value);
}

// Integer to integer: clamps into the range of `To`.
template <std::integral To, std::integral From>
To saturating_cast(From value) {
    if (std::cmp_less(value, std::numeric_limits<To>::min())) return std::numeric_limits<To>::min();
    if (std::cmp_greater(value, std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
    return static_cast<To>(value);
}

template <std::integral T>
T saturating_add(T a, T b) {
    T out;
    if (!__builtin_add_overflow(a, b, &out)) return out;
    if constexpr (std::is_signed_v<T>) return b < 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    return std::numeric_limits<T>::max();
}

template <std::integral T>
T saturating_sub(T a, T b) {
    T out;
    if (!__builtin_sub_overflow(a, b, &out)) return out;
    if constexpr (std::is_signed_v<T>) return b < 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
    return 0;
}

template <std::integral T>
T saturating_mul(T a, T b) {
    T out;
    if (!__builtin_mul_overflow(a, b, &out)) return out;
    if constexpr (std::is_signed_v<T>) {
        return (a < 0) != (b < 0) ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    }
    return std::numeric_limits<T>::max();
}

namespace detail {
// At least unsigned int, so that small types are not promoted to signed int.
template <class T>
using WrapUnsigned = std::make_unsigned_t<std::common_type_t<T, unsigned>>;
}  // namespace detail

// Modulo 2^bits, as the hardware does; never undefined behaviour.
template <std::integral T>
T wrapping_add(T a, T b) {
    using U = detail::WrapUnsigned<T>;
    return static_cast<T>(static_cast<U>(static_cast<U>(a) + static_cast<U>(b)));
}

template <std::integral T>
T wrapping_sub(T a, T b) {
    using U = detail::WrapUnsigned<T>;
    return static_cast<T>(static_cast<U>(static_cast<U>(a) - static_cast<U>(b)));
}

template <std::integral T>
T wrapping_mul(T a, T b) {
    using U = detail::WrapUnsigned<T>;
    return static_cast<T>(static_cast<U>(static_cast<U>(a) * static_cast<U>(b)));
}

// Nothing when the exact result does not fit in T.
template <std::integral T>
std::optional<T> checked_add(T a, T b) {
    T out;
    if (__builtin_add_overflow(a, b, &out)) return std::nullopt;
    return out;
}

template <std::integral T>
std::optional<T> checked_sub(T a, T b) {
    T out;
    if (__builtin_sub_overflow(a, b, &out)) return std::nullopt;
    return out;
}

template <std::integral T>
std::optional<T> checked_mul(T a, T b) {
    T out;
    if (__builtin_mul_overflow(a, b, &out)) return std::nullopt;
    return out;
}

}  // namespace tarvo
