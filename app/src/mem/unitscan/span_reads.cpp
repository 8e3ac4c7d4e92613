#include "mem/unitscan/span_reads.h"

#include <algorithm>
#include <vector>

namespace tarvo {

void read_in_spans(const ProcessMemory& memory, std::span<const std::uint64_t> addresses, std::size_t width,
                   const SpanItem& take) {
    std::vector<std::uint8_t> buffer;
    for (std::size_t first = 0; first < addresses.size();) {
        const std::uint64_t start = addresses[first];
        std::uint64_t last = start;
        std::size_t end = first + 1;
        while (end < addresses.size() && addresses[end] >= start && addresses[end] - start <= kSpanReadBytes - width) {
            last = std::max(last, addresses[end]);
            ++end;
        }
        const std::size_t length = static_cast<std::size_t>(last - start) + width;
        buffer.assign(length, 0);
        ReadOutcome read = memory.read(start, buffer);
        const bool whole = read.ok && read.count >= length;
        for (std::size_t i = first; i < end; ++i) {
            if (whole) {
                take(i, std::span<const std::uint8_t>(buffer).subspan(static_cast<std::size_t>(addresses[i] - start), width));
            } else {
                take(i, {});
            }
        }
        first = end;
    }
}

}  // namespace tarvo
