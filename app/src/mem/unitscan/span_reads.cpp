/*
 * Groups list items into spans and reads each span with one memory.read, handing the bytes to a
 * callback per span or, through read_in_spans, per item. A span ends at the first item below its
 * start or too far above it. Its length is the highest item address plus width, minus the start,
 * and never exceeds kSpanReadBytes.
 */
#include "mem/unitscan/span_reads.h"

#include <algorithm>
#include <vector>

namespace tarvo {

void read_spans(const ProcessMemory& memory, std::size_t count, const ItemAddress& address_of, std::size_t width,
                const SpanBytes& take) {
    std::vector<std::uint8_t> buffer;
    for (std::size_t first = 0; first < count;) {
        const std::uint64_t start = address_of(first);
        std::uint64_t last = start;
        std::size_t end = first + 1;
        for (; end < count; ++end) {
            const std::uint64_t address = address_of(end);
            // With width 8, items at 0x1000, 0x1010 and 0x0ff0 make one span of 0x18 bytes from
            // 0x1000; the item at 0x0ff0 opens the next span.
            if (address < start || address - start > kSpanReadBytes - width) break;
            last = std::max(last, address);
        }
        const std::size_t length = static_cast<std::size_t>(last - start) + width;
        // The buffer is reused across spans, refilled with zeros and resized for each one.
        buffer.assign(length, 0);
        ReadOutcome read = memory.read(start, buffer);
        const bool whole = read.ok && read.count >= length;
        // A short or failed read hands over an empty span, so callers never see partial bytes.
        take(first, end, start, whole ? std::span<const std::uint8_t>(buffer) : std::span<const std::uint8_t>());
        first = end;
    }
}

void read_in_spans(const ProcessMemory& memory, std::span<const std::uint64_t> addresses, std::size_t width,
                   const SpanItem& take) {
    read_spans(
        memory, addresses.size(), [&](std::size_t i) { return addresses[i]; }, width,
        [&](std::size_t first, std::size_t end, std::uint64_t start, std::span<const std::uint8_t> bytes) {
            for (std::size_t i = first; i < end; ++i) {
                // An item's offset from start is at most last - start, so its width bytes always
                // fit inside the span's buffer.
                take(i, bytes.empty() ? bytes : bytes.subspan(static_cast<std::size_t>(addresses[i] - start), width));
            }
        });
}

}  // namespace tarvo
