#include "mem/mod/slot_scan.h"

#include <algorithm>
#include <atomic>

#include <fmt/format.h>

#include "common/standard_streams.h"
#include "mem/mod/process_read.h"
#include "mem/mod/slot_record.h"

namespace tarvo {

namespace {

// Collecting stops a little past the cap: a hit inside the overlap of two
// windows is collected twice.
constexpr std::size_t kMaxCollectedHits = kMaxSlotHits + kMaxSlotHits / 16;

// What one scan worker holds: the slots it kept with their words, and the
// hits of the window at hand.
struct WorkerSlots {
    std::vector<SeenSlot> slots;
    std::vector<std::uint64_t> words;
    std::vector<std::uint64_t> window_hits;
};

}  // namespace

SeenSlots scan_seen_slots(const GameClient& client, const std::vector<MemoryRegion>& regions,
                          const ReadableAddresses& readable) {
    const std::size_t word_budget = kMaxSeenWords / scan_worker_count();
    std::atomic<std::size_t> collected{0};
    auto visit = [&](std::uint64_t window_address, std::span<const std::uint8_t> bytes, WorkerSlots& found) {
        if (collected.load(std::memory_order_relaxed) >= kMaxCollectedHits) return;
        // Reserved, not touched: the words never move while they grow.
        if (found.words.capacity() == 0) found.words.reserve(word_budget);
        found.window_hits.clear();
        scan_player_slots(window_address, bytes, found.window_hits);
        // Each window takes its share of what is left to collect.
        const std::size_t before = collected.fetch_add(found.window_hits.size());
        const std::size_t allowed =
            before >= kMaxCollectedHits ? 0 : std::min(found.window_hits.size(), kMaxCollectedHits - before);
        for (std::size_t i = 0; i < allowed; ++i) {
            keep_seen_slot(window_address, bytes, found.window_hits[i], readable, word_budget, found.slots,
                           found.words);
        }
    };
    SeenSlots all;
    auto merge = [&](WorkerSlots&& found) {
        const auto list = static_cast<std::uint8_t>(all.word_lists.size());
        for (SeenSlot& seen : found.slots) seen.word_list = list;
        all.slots.insert(all.slots.end(), found.slots.begin(), found.slots.end());
        all.word_lists.push_back(std::move(found.words));
    };
    scan_regions_by_workers<WorkerSlots>(memory_of(client),
                                         cut_into_pieces(regions, kScanPieceBytes, kSlotScanWindows.overlap_bytes),
                                         kSlotScanWindows, visit, merge);
    sort_seen_slots(all);
    if (all.slots.size() > kMaxSlotHits || collected.load() >= kMaxCollectedHits) {
        all.slots.resize(std::min(all.slots.size(), kMaxSlotHits));
        write_stdout(fmt::format("mem: slot search stopped at {} candidate records; this memory holds more than any "
                                 "game does\n",
                                 kMaxSlotHits));
    }
    return all;
}

std::vector<std::uint64_t> scan_regions_parallel(const GameClient& client, const std::vector<MemoryRegion>& regions) {
    const ReadableAddresses readable(client);
    return scan_seen_slots(client, regions, readable).addresses();
}

std::vector<std::uint64_t> scan_observer_regions(const GameClient& client, const std::vector<MemoryRegion>& regions) {
    return scan_regions_in_order(memory_of(client), regions, kSlotScanWindows, scan_observer_slots);
}

}  // namespace tarvo
