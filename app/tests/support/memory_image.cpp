/*
 * Simulates a process's memory for tests as an ascending vector of non-overlapping byte regions.
 * Writes fill regions whatever their access. Reads copy only when the first byte is readable and
 * carry on across touching readable regions; per-address rules in forced_ may then cut the count
 * or mark failure. image_client hands the image itself to a client, while ImageView forwards each
 * call to an image the test keeps.
 */
#include "memory_image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace tarvo::test {

MemoryImage& MemoryImage::add_region(std::uint64_t base, std::uint64_t size, RegionKind kind, RegionAccess access) {
    return add_region(base, std::vector<std::uint8_t>(size), kind, access);
}

MemoryImage& MemoryImage::add_region(std::uint64_t base, std::vector<std::uint8_t> bytes, RegionKind kind,
                                     RegionAccess access) {
    // Keeping base + size within 64 bits means end() never overflows: base 0xFFFFFFFFFFFFFFF0 with
    // 0x20 bytes is refused.
    if (bytes.empty() || bytes.size() > UINT64_MAX - base) throw std::invalid_argument("empty or wrapping region");
    std::uint64_t end = base + bytes.size();
    // after is the first region based above the new one, and also the insert point that keeps
    // regions_ ascending, so only it and its predecessor can overlap. Beside a region at 0x1000 of
    // 0x100 bytes, a new one at 0x1080 fails the second check, while one at 0x1100 only touches it
    // and is accepted.
    auto after = std::upper_bound(regions_.begin(), regions_.end(), base,
                                  [](std::uint64_t a, const Region& r) { return a < r.base; });
    if (after != regions_.end() && after->base < end) throw std::invalid_argument("regions overlap");
    if (after != regions_.begin() && std::prev(after)->end() > base) throw std::invalid_argument("regions overlap");
    regions_.insert(after, Region{base, kind, access, std::move(bytes)});
    return *this;
}

MemoryImage& MemoryImage::remove_region(std::uint64_t base) {
    // Only an exact base match removes a region; an address inside one does not.
    auto region = std::find_if(regions_.begin(), regions_.end(), [&](const Region& r) { return r.base == base; });
    if (region == regions_.end()) throw std::invalid_argument("no region starts there");
    regions_.erase(region);
    return *this;
}

// Copies piece by piece across touching regions; reaching a hole throws, and the pieces copied
// before it stay written.
MemoryImage& MemoryImage::write(std::uint64_t address, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        auto* region = const_cast<Region*>(region_at(address + done));
        if (region == nullptr) throw std::invalid_argument("write outside the regions");
        std::size_t offset = address + done - region->base;
        std::size_t n = std::min(bytes.size() - done, region->bytes.size() - offset);
        std::memcpy(region->bytes.data() + offset, bytes.data() + done, n);
        done += n;
    }
    return *this;
}

MemoryImage& MemoryImage::write_u32(std::uint64_t address, std::uint32_t value) {
    std::uint8_t b[4];
    // Least significant byte first, so 0x11223344 lands as 44 33 22 11.
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return write(address, b);
}

MemoryImage& MemoryImage::write_u64(std::uint64_t address, std::uint64_t value) {
    std::uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return write(address, b);
}

MemoryImage& MemoryImage::write_cstring(std::uint64_t address, std::string_view text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return write(address, bytes);
}

MemoryImage& MemoryImage::limit_read(std::uint64_t address, std::size_t count) {
    // Keyed by the exact start address; limit and fail on one address combine, and a later limit
    // replaces an earlier one.
    forced_[address].limit = count;
    return *this;
}

MemoryImage& MemoryImage::fail_read(std::uint64_t address) {
    forced_[address].fail = true;
    return *this;
}

MemoryImage& MemoryImage::set_module(std::uint64_t base, std::uint32_t size) {
    module_base_ = base;
    module_size_ = size;
    return *this;
}

const MemoryImage::Region* MemoryImage::region_at(std::uint64_t address) const {
    // Takes the last region based at or below the address and checks that the address is before
    // its end: with regions at 0x1000 and 0x3000, 0x1000 bytes each, 0x2800 gets nullptr.
    auto after = std::upper_bound(regions_.begin(), regions_.end(), address,
                                  [](std::uint64_t a, const Region& r) { return a < r.base; });
    if (after == regions_.begin()) return nullptr;
    const Region& region = *std::prev(after);
    return address < region.end() ? &region : nullptr;
}

ReadOutcome MemoryImage::read(std::uint64_t address, std::span<std::uint8_t> out) const {
    if (!running_.load(std::memory_order_relaxed)) return {};
    const Region* region = region_at(address);
    if (region == nullptr || region->access != RegionAccess::readable) return {};
    // Copy on through adjacent readable regions, as one read of a process does.
    std::size_t done = 0;
    // Stops at the first hole or non-readable region: 0x40 bytes from 0x10F0 over readable regions
    // [0x1000,0x1100) and [0x1100,0x1200) take 0x10 and then 0x30; without the second region the
    // count is 0x10.
    while (done < out.size() && region != nullptr && region->access == RegionAccess::readable) {
        std::uint64_t at = address + done;
        std::size_t n = std::min<std::uint64_t>(out.size() - done, region->end() - at);
        std::memcpy(out.data() + done, region->bytes.data() + (at - region->base), n);
        done += n;
        if (done < out.size()) region = region_at(region->end());
    }
    ReadOutcome outcome{true, done};
    // Applied after the copy, so a failed or limited read still leaves the bytes in out.
    if (!forced_.empty()) {
        auto rule = forced_.find(address);
        if (rule != forced_.end()) {
            outcome.count = std::min(outcome.count, rule->second.limit);
            if (rule->second.fail) outcome.ok = false;
        }
    }
    return outcome;
}

bool MemoryImage::short_batched_reads_asked() {
    const char* value = std::getenv("TARVO_SHORT_BATCHED_READS");
    return value != nullptr && *value != '\0';
}

ReadOutcome MemoryImage::read_in_order(std::span<const ReadRequest> requests) const {
    if (!stop_batches_early_ || requests.size() < 2) return ProcessMemory::read_in_order(requests);
    ReadOutcome first = ProcessMemory::read_in_order(requests.first(1));
    if (!first.ok || first.count < requests[0].size) return first;
    const ReadRequest& second = requests[1];
    ReadOutcome part = read(second.address, {static_cast<std::uint8_t*>(second.out), second.size / 2});
    // The second request gets half its size, rounded down, and later requests get nothing:
    // requests of 8 and 10 bytes report 8 + 5 = 13, still ok even when that half fails.
    return {true, first.count + (part.ok ? std::min(part.count, second.size / 2) : 0)};
}

std::vector<platform::RegionInfo> MemoryImage::regions() const {
    std::vector<platform::RegionInfo> list;
    for (const Region& r : regions_) list.push_back({r.base, r.bytes.size(), r.kind, r.access});
    return list;
}

namespace {

class ImageView final : public ProcessMemory {
public:
    explicit ImageView(const MemoryImage& image) : image_(image) {}
    ReadOutcome read(std::uint64_t address, std::span<std::uint8_t> out) const override {
        return image_.read(address, out);
    }
    ReadOutcome read_in_order(std::span<const ReadRequest> requests) const override {
        return image_.read_in_order(requests);
    }
    std::vector<platform::RegionInfo> regions() const override { return image_.regions(); }
    bool still_running() const override { return image_.still_running(); }
    std::uint64_t module_base() const override { return image_.module_base(); }
    std::uint32_t module_size() const override { return image_.module_size(); }

private:
    const MemoryImage& image_;
};

}  // namespace

// The module fields are copied now; a later set_module reaches the view's methods but not these
// fields.
GameClient image_client_view(const MemoryImage& image, std::uint32_t pid) {
    GameClient client;
    client.module_base = image.module_base();
    client.module_size = image.module_size();
    client.pid = pid;
    client.handle = std::make_unique<ImageView>(image);
    return client;
}

GameClient image_client(std::unique_ptr<MemoryImage> image, std::uint32_t pid) {
    GameClient client;
    client.module_base = image->module_base();
    client.module_size = image->module_size();
    client.pid = pid;
    client.handle = std::move(image);
    return client;
}

}  // namespace tarvo::test
