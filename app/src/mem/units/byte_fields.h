// Little-endian fields of a byte string read from game memory: none when the
// field does not lie wholly inside the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "common/little_endian.h"
#include "mem/mod/process_read.h"

namespace tarvo {

template <class T>
std::optional<T> field_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return std::nullopt;
    return load_le<T>(bytes.data() + offset);
}

inline std::optional<std::uint32_t> u32_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return field_at<std::uint32_t>(bytes, offset);
}

inline std::optional<std::uint64_t> u64_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return field_at<std::uint64_t>(bytes, offset);
}

// A 64-bit word that lies in the user-mode pointer range.
inline std::optional<std::uint64_t> pointer_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
    auto value = u64_at(bytes, offset);
    if (!value || !is_user_pointer(*value)) return std::nullopt;
    return value;
}

}  // namespace tarvo
