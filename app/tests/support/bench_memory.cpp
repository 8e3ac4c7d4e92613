/*
 * Helpers for the memory-reading benchmarks. They choose the benchmark size from the environment,
 * allocate a block in a fake game and open it as a client, produce repeatable game-like data, and
 * write or read the fake's memory directly with process_vm_writev and process_vm_readv.
 */
#include "bench_memory.h"

#include <sys/uio.h>

#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string_view>

namespace tarvo::test {

std::size_t bench_memory_bytes() {
    const char* quick = std::getenv("TARVO_BENCH_QUICK");
    // An unset variable, an empty value or "0" each mean a full 1 GiB run.
    bool is_quick = quick != nullptr && *quick != '\0' && std::string_view(quick) != "0";
    return is_quick ? std::size_t{256} << 20 : std::size_t{1} << 30;
}

BenchBlock open_bench_block(FakeGame& game, std::size_t size) {
    BenchBlock block;
    block.pid = game.pid();
    block.size = size;
    // The block is allocated before the client is opened, so a throw leaves that allocation in the
    // fake.
    block.base = game.allocate(size);
    auto client = open_game_client(game.pid());
    if (!client) throw std::runtime_error("cannot open the fake game: " + client.error());
    block.client = std::move(client).value();
    return block;
}

std::vector<std::uint32_t> game_like_words(std::size_t bytes) {
    // The fixed seed 7 makes every call return the same words, so separate runs work on the same
    // data.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> percent(0, 99);
    const std::uint32_t codes[] = {0x41, 0x42, 0x44, 0x48, 0x60};
    // The size rounds down to whole words: 10 bytes give 2 words.
    std::vector<std::uint32_t> words(bytes / 4);
    for (std::uint32_t& word : words) {
        int p = percent(random);
        if (p < 40) word = 0;
        else if (p < 46) word = 1 + random() % 4;
        else if (p < 50) word = codes[random() % 5];
        else if (p < 70) word = random() % 256;
        else word = static_cast<std::uint32_t>(random());
    }
    return words;
}

bool fill_with_pattern(std::uint32_t pid, std::uint64_t base, std::size_t size, std::span<const std::uint8_t> pattern) {
    // Only whole copies are written: with size 10 and a 4-byte pattern, two copies go in and the
    // last 2 bytes stay as they were.
    for (std::size_t offset = 0; offset + pattern.size() <= size; offset += pattern.size()) {
        // iovec takes a non-const pointer, but process_vm_writev only reads the local side.
        iovec local{const_cast<std::uint8_t*>(pattern.data()), pattern.size()};
        iovec remote{reinterpret_cast<void*>(base + offset), pattern.size()};
        ssize_t n = ::process_vm_writev(static_cast<pid_t>(pid), &local, 1, &remote, 1, 0);
        if (n != static_cast<ssize_t>(pattern.size())) return false;
    }
    return true;
}

bool raw_process_read(std::uint32_t pid, std::uint64_t address, std::span<std::uint8_t> buffer) {
    iovec local{buffer.data(), buffer.size()};
    iovec remote{reinterpret_cast<void*>(address), buffer.size()};
    ssize_t n = ::process_vm_readv(static_cast<pid_t>(pid), &local, 1, &remote, 1, 0);
    // A short read counts as a failure.
    return n == static_cast<ssize_t>(buffer.size());
}

}  // namespace tarvo::test
