// Many independent reads of game memory in as few calls as the memory allows.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "mem/mod/process_memory.h"

namespace tarvo {

// Reads every request and gives outcomes[i] for requests[i], exactly as
// memory.read() of that request alone would: a call that stops inside a request
// leaves that request to a read of its own, and the batch goes on after it.
void read_batch(const ProcessMemory& memory, std::span<const ReadRequest> requests, std::span<ReadOutcome> outcomes);

// A batch of reads into buffers of its own.
class ReadBatch {
public:
    // Adds a read of `size` bytes from `address`; returns its index.
    std::size_t add(std::uint64_t address, std::size_t size);
    std::size_t size() const { return addresses_.size(); }

    void read(const ProcessMemory& memory);

    // The bytes request i gave, as many as were read (empty when it failed).
    std::span<const std::uint8_t> bytes(std::size_t i) const;

private:
    std::vector<std::uint64_t> addresses_;
    std::vector<std::size_t> starts_;  // of each request in buffer_
    std::vector<std::size_t> sizes_;
    std::vector<std::uint8_t> buffer_;
    std::vector<ReadOutcome> outcomes_;
};

}  // namespace tarvo
