/*
 * Finds the offsets after slot addresses at which every slot that reads a watch value holds the
 * same one, probing each u32 step from 4 to 508.
 */
#include "mem/mod/watch_candidates.h"

#include <algorithm>

#include "mem/mod/process_read.h"

namespace tarvo {

namespace {

constexpr std::uint64_t kFirstWatchOffset = 4;
constexpr std::uint64_t kLastWatchOffset = 508;

}  // namespace

// E.g. 90000 passes; 1500 and 11000000 fail.
bool is_watch_value(std::uint32_t value) { return value >= 1000 && value <= 10800000 && value % 1000 == 0; }

std::vector<std::uint32_t> watch_values_at(const GameClient& client, const std::vector<std::uint64_t>& slots,
                                           std::uint64_t offset) {
    std::vector<std::uint32_t> values;
    for (std::uint64_t slot : slots) {
        // Unreadable slots and values that fail the watch test are skipped, so the result can be
        // shorter than slots.
        auto value = read_process_u32(client, slot + offset);
        if (value && is_watch_value(*value)) values.push_back(*value);
    }
    return values;
}

std::vector<WatchCandidate> find_watch_candidates(const GameClient& client, const std::vector<std::uint64_t>& slots) {
    std::vector<WatchCandidate> candidates;
    for (std::uint64_t offset = kFirstWatchOffset; offset <= kLastWatchOffset; offset += 4) {
        std::vector<std::uint32_t> values = watch_values_at(client, slots, offset);
        // One slot with a watch value is enough; values 60000 and 60000 give a candidate with
        // 60000, while 60000 and 61000 give none.
        if (values.empty()) continue;
        if (std::all_of(values.begin(), values.end(), [&](std::uint32_t v) { return v == values.front(); })) {
            candidates.push_back({offset, values.front()});
        }
    }
    return candidates;
}

}  // namespace tarvo
