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

// The bytes of one item: its `width` bytes, or empty when its span did not read whole.
using SpanItem = std::function<void(std::size_t index, std::span<const std::uint8_t> bytes)>;

// Calls `take` for every address, in list order. A span starts at the first
// address not yet read and takes the following ones while each lies no more
// than kSpanReadBytes - width above that start; a lower one opens the next
// span, so no read is ever longer than kSpanReadBytes. Ascending addresses
// make the fewest reads.
void read_in_spans(const ProcessMemory& memory, std::span<const std::uint64_t> addresses, std::size_t width,
                   const SpanItem& take);

}  // namespace tarvo
