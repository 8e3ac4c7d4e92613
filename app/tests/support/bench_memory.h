// Shared pieces of the benchmarks that read a fake game's memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fake_game.h"
#include "mem/mod/game_client.h"

namespace tarvo::test {

// The memory a benchmark reads: 1 GiB, or 256 MiB when TARVO_BENCH_QUICK is
// set to anything but "0" (the brief runs of scripts/test.sh).
std::size_t bench_memory_bytes();

// A block of the fake game's private memory and the fake opened as a client.
struct BenchBlock {
    GameClient client;
    std::uint32_t pid = 0;
    std::uint64_t base = 0;
    std::size_t size = 0;
};

// Allocates `size` bytes (zeroed) in the fake and opens it; throws
// std::runtime_error when the fake cannot be opened.
BenchBlock open_bench_block(FakeGame& game, std::size_t size);

// `bytes` / 4 words mixed like game memory: 40 % zero, 6 % race values 1 to
// 4, 4 % race choice codes, 20 % small numbers, 30 % random words.
std::vector<std::uint32_t> game_like_words(std::size_t bytes);

// Writes `pattern` over and over into the fake's memory from `base` on, as
// many whole copies as fit in `size`; true when every write went through.
bool fill_with_pattern(std::uint32_t pid, std::uint64_t base, std::size_t size, std::span<const std::uint8_t> pattern);

// One bare process_vm_readv of the whole buffer; true when every byte was read.
bool raw_process_read(std::uint32_t pid, std::uint64_t address, std::span<std::uint8_t> buffer);

}  // namespace tarvo::test
