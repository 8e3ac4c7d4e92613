/*
 * Groups many reads of process memory into as few calls as possible. read_batch hands at most
 * platform::kMaxBatchedReads requests at a time to read_in_order, then credits whole requests from
 * the total byte count it returns. ReadBatch keeps addresses, sizes and one shared buffer, so the
 * order of use is: add every read, call read, then take bytes(i).
 */
#include "mem/mod/batch_read.h"

#include <algorithm>

namespace tarvo {

// Reads the requests one after another and stops at the first one that fails or comes back short;
// the count is the total bytes copied up to there. It fails only when nothing was copied and the
// first request wanted bytes.
ReadOutcome ProcessMemory::read_in_order(std::span<const ReadRequest> requests) const {
    std::size_t copied = 0;
    for (const ReadRequest& request : requests) {
        ReadOutcome one = read(request.address, {static_cast<std::uint8_t*>(request.out), request.size});
        if (one.ok) copied += one.count;
        if (!one.ok || one.count < request.size) break;
    }
    if (copied == 0 && !requests.empty() && requests.front().size > 0) return {};
    return {true, copied};
}

void read_batch(const ProcessMemory& memory, std::span<const ReadRequest> requests, std::span<ReadOutcome> outcomes) {
    std::size_t i = 0;
    while (i < requests.size()) {
        const std::size_t end = std::min(requests.size(), i + platform::kMaxBatchedReads);
        ReadOutcome call = memory.read_in_order(requests.subspan(i, end - i));
        std::size_t left = call.ok ? call.count : 0;
        // Example: sizes 4, 8, 4 and a count of 10 credit request 0 in full; the 6 bytes left are
        // fewer than 8, so request 1 gets a read of its own and the next round starts at request
        // 2.
        while (i < end && left >= requests[i].size) {
            outcomes[i] = {true, requests[i].size};
            left -= requests[i].size;
            ++i;
        }
        // Every request of this round was credited in full, so the next round starts at end.
        if (i == end) continue;
        // The call stopped inside this request: whether it is short or unreadable
        // is what a read of its own says. Later requests may still be readable.
        const ReadRequest& stopped = requests[i];
        outcomes[i] = memory.read(stopped.address, {static_cast<std::uint8_t*>(stopped.out), stopped.size});
        ++i;
    }
}

std::size_t ReadBatch::add(std::uint64_t address, std::size_t size) {
    addresses_.push_back(address);
    starts_.push_back(buffer_.size());
    sizes_.push_back(size);
    // Only offsets are stored in starts_ because buffer_ may move while it grows; read() turns
    // them into pointers once every request has been added.
    buffer_.resize(buffer_.size() + size);
    return addresses_.size() - 1;
}

void ReadBatch::read(const ProcessMemory& memory) {
    std::vector<ReadRequest> requests(addresses_.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        requests[i] = {addresses_[i], buffer_.data() + starts_[i], sizes_[i]};
    }
    // Outcomes start as failed, so a request read_batch does not reach stays empty in bytes().
    outcomes_.assign(requests.size(), ReadOutcome{});
    read_batch(memory, requests, outcomes_);
}

std::span<const std::uint8_t> ReadBatch::bytes(std::size_t i) const {
    const ReadOutcome& outcome = outcomes_[i];
    if (!outcome.ok) return {};
    return {buffer_.data() + starts_[i], std::min(outcome.count, sizes_[i])};
}

}  // namespace tarvo
