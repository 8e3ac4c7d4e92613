// Little-endian values of outside byte layouts (game memory, file formats).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarvo {

// The caller guarantees sizeof(T) readable bytes at `p`.
template <class T>
T load_le(const std::uint8_t* p) {
    T value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // One load: the compiler does not always fold the loop below into one.
        std::memcpy(&value, p, sizeof value);
    } else {
        for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(p[i]) << (8 * i);
    }
    return value;
}

inline std::uint16_t load_le_u16(const std::uint8_t* p) { return load_le<std::uint16_t>(p); }
inline std::uint32_t load_le_u32(const std::uint8_t* p) { return load_le<std::uint32_t>(p); }
inline std::uint64_t load_le_u64(const std::uint8_t* p) { return load_le<std::uint64_t>(p); }

}  // namespace tarvo
