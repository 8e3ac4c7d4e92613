// Shared pieces of the benchmarks that read a fake game's memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tarvo::test {

// The memory a benchmark reads: 1 GiB, or 256 MiB when TARVO_BENCH_QUICK is
// set to anything but "0" (the brief runs of scripts/test.sh).
std::size_t bench_memory_bytes();

// One bare process_vm_readv of the whole buffer; true when every byte was read.
bool raw_process_read(std::uint32_t pid, std::uint64_t address, std::span<std::uint8_t> buffer);

}  // namespace tarvo::test
