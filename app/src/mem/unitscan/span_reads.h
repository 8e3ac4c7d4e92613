// Re-reads of many small items of game memory: neighbouring items share one
// read of at most 64 KiB instead of one read each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "mem/mod/process_memory.h"

namespace tarvo {

inline constexpr std::size_t kSpanReadBytes = 0x10000;

// The address of item `index` of a list.
using ItemAddress = std::function<std::uint64_t(std::size_t index)>;

// One read of neighbouring items: items first .. end - 1 of the list, read
// from `start`; `bytes` holds the span's bytes, or is empty when the read did
// not come back whole.
using SpanBytes =
    std::function<void(std::size_t first, std::size_t end, std::uint64_t start, std::span<const std::uint8_t> bytes)>;

// Reads `count` items of `width` bytes span by span, in list order. A span
// starts at the first item not yet read and takes the following ones while
// each lies no more than kSpanReadBytes - width above that start; a lower one
// opens the next span, so no read is ever longer than kSpanReadBytes.
// Ascending addresses make the fewest reads.
void read_spans(const ProcessMemory& memory, std::size_t count, const ItemAddress& address_of, std::size_t width,
                const SpanBytes& take);

// The bytes of one item: its `width` bytes, or empty when its span did not read whole.
using SpanItem = std::function<void(std::size_t index, std::span<const std::uint8_t> bytes)>;

// read_spans over a list of addresses, item by item.
void read_in_spans(const ProcessMemory& memory, std::span<const std::uint64_t> addresses, std::size_t width,
                   const SpanItem& take);

}  // namespace tarvo
