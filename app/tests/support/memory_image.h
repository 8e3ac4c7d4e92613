// An in-memory stand-in for a game process: regions of bytes at chosen
// addresses, holes between them, and forced short or failed reads. Reads
// behave as the live platform's: a read succeeds when its first byte is
// readable and stops where readable memory stops.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "mem/mod/game_client.h"
#include "mem/mod/process_memory.h"

namespace tarvo::test {

using platform::RegionAccess;
using platform::RegionKind;

class MemoryImage final : public ProcessMemory {
public:
    // Adds a region of zero bytes; regions must not overlap (std::invalid_argument).
    MemoryImage& add_region(std::uint64_t base, std::uint64_t size, RegionKind kind = RegionKind::private_memory,
                            RegionAccess access = RegionAccess::readable);
    MemoryImage& add_region(std::uint64_t base, std::vector<std::uint8_t> bytes,
                            RegionKind kind = RegionKind::private_memory, RegionAccess access = RegionAccess::readable);

    // Removes the region that starts at `base` (std::invalid_argument when none does), as memory freed.
    MemoryImage& remove_region(std::uint64_t base);

    // Stores bytes into regions, whatever their access; every byte must lie in one.
    MemoryImage& write(std::uint64_t address, std::span<const std::uint8_t> bytes);
    MemoryImage& write_u32(std::uint64_t address, std::uint32_t value);
    MemoryImage& write_u64(std::uint64_t address, std::uint64_t value);
    // The bytes of the text and then one zero byte.
    MemoryImage& write_cstring(std::uint64_t address, std::string_view text);

    // A read that starts at `address` reports at most `count` bytes.
    MemoryImage& limit_read(std::uint64_t address, std::size_t count);
    // A read that starts at `address` reports failure (after copying the bytes).
    MemoryImage& fail_read(std::uint64_t address);

    // While on, every batched read stops as a vectored read of a process may:
    // after the first request and half of the second. It starts on when the
    // environment sets TARVO_SHORT_BATCHED_READS, so whole test suites can run
    // with it.
    void stop_batched_reads_early(bool stop) { stop_batches_early_ = stop; }

    MemoryImage& set_module(std::uint64_t base, std::uint32_t size);
    void set_running(bool running) { running_.store(running); }

    ReadOutcome read(std::uint64_t address, std::span<std::uint8_t> out) const override;
    ReadOutcome read_in_order(std::span<const ReadRequest> requests) const override;
    std::vector<platform::RegionInfo> regions() const override;
    bool still_running() const override { return running_.load(); }
    std::uint64_t module_base() const override { return module_base_; }
    std::uint32_t module_size() const override { return module_size_; }

private:
    struct Region {
        std::uint64_t base;
        RegionKind kind;
        RegionAccess access;
        std::vector<std::uint8_t> bytes;
        std::uint64_t end() const { return base + bytes.size(); }
    };
    struct ForcedRead {
        bool fail = false;
        std::size_t limit = SIZE_MAX;
    };

    // The region holding `address`, or nullptr.
    const Region* region_at(std::uint64_t address) const;

    std::vector<Region> regions_;  // ascending, not overlapping
    std::map<std::uint64_t, ForcedRead> forced_;
    std::uint64_t module_base_ = 0;
    std::uint32_t module_size_ = 0;
    std::atomic<bool> running_{true};
    bool stop_batches_early_ = short_batched_reads_asked();

    static bool short_batched_reads_asked();
};

// A client whose memory is the image (pid 0 unless given).
GameClient image_client(std::unique_ptr<MemoryImage> image, std::uint32_t pid = 0);

// A client that reads an image the test keeps and may change between reads;
// the image must outlive the client.
GameClient image_client_view(const MemoryImage& image, std::uint32_t pid = 0);

}  // namespace tarvo::test
