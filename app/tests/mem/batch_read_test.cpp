/*
 * Checks that reading many ranges at once, through read_batch or the ReadBatch holder, gives each
 * range the same result as reading it alone with ProcessMemory::read. The comparison covers an
 * in-memory image and pages mapped in the test process itself. The image has adjacent regions, a
 * hole, an unreadable region, and reads forced short or forced to fail. The live pages include a
 * no-access guard page. Lists longer than one batched call are also run, cycling the same cases.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "mem/mod/batch_read.h"
#include "mem/mod/live_process_memory.h"
#include "support/memory_image.h"

namespace tarvo {
namespace {

// One range to read: start address and byte count.
struct Asked {
    std::uint64_t address;
    std::size_t size;
};

// Every request read through read_batch must give what a read of its own gives.
void expect_batch_matches_single_reads(const ProcessMemory& memory, const std::vector<Asked>& asked) {
    std::vector<std::vector<std::uint8_t>> batch_bytes(asked.size());
    std::vector<ReadRequest> requests;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        batch_bytes[i].assign(asked[i].size, 0xEE);
        // Each request points into batch_bytes, which was sized before this loop and is not
        // resized after, so the pointers stay valid through the batch.
        requests.push_back({asked[i].address, batch_bytes[i].data(), asked[i].size});
    }
    std::vector<ReadOutcome> outcomes(asked.size());
    read_batch(memory, requests, outcomes);

    for (std::size_t i = 0; i < asked.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "request " << i << " at 0x" << std::hex << asked[i].address);
        std::vector<std::uint8_t> alone(asked[i].size, 0xEE);
        ReadOutcome single = memory.read(asked[i].address, alone);
        ASSERT_EQ(outcomes[i].ok, single.ok);
        // A failed read has no count or bytes, so only the failure itself must agree.
        if (!single.ok) continue;
        ASSERT_EQ(outcomes[i].count, single.count);
        // Only the first count bytes are compared, because bytes past a short read are not part of
        // the result.
        EXPECT_TRUE(std::equal(alone.begin(), alone.begin() + static_cast<std::ptrdiff_t>(single.count),
                               batch_bytes[i].begin()));
    }
}

// Regions at 0x10000 (4 KiB, readable), 0x11000 (4 KiB, readable, adjacent),
// 0x13000 (4 KiB, not readable) and 0x20000 (256 bytes).
std::unique_ptr<test::MemoryImage> holed_image() {
    auto made = std::make_unique<test::MemoryImage>();
    // The reference lets the setup calls chain on the image while ownership stays with made.
    test::MemoryImage& image = *made;
    std::vector<std::uint8_t> a(0x1000), b(0x1000), c(0x100);
    // Each region holds its own byte pattern (i, i * 7, 0xC0 ^ i), so a read from the wrong region
    // or offset shows up as different bytes.
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::uint8_t>(i);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7);
    for (std::size_t i = 0; i < c.size(); ++i) c[i] = static_cast<std::uint8_t>(0xC0 ^ i);
    image.add_region(0x10000, a).add_region(0x11000, b);
    image.add_region(0x13000, 0x1000, platform::RegionKind::private_memory, platform::RegionAccess::no_access);
    image.add_region(0x20000, c);
    // The read at 0x10100 is cut short and the read at 0x10200 fails, as the cases below rely on.
    image.limit_read(0x10100, 5).fail_read(0x10200);
    return made;
}

// Worked ends: 0x10ff8 + 16 takes 8 bytes from each adjacent region; 0x11ff8 + 16 finds only 8
// bytes before the hole at 0x12000; 0x200f0 + 32 finds 16 bytes before 0x20100, where the last
// region ends.
const std::vector<Asked> kImageCases = {
    {0x10000, 16},  {0x10ff8, 16},  // across two adjacent regions: whole
    {0x11ff8, 16},                   // stops at the end of memory: short
    {0x12000, 8},                    // in a hole: fails
    {0x10010, 0},                    // nothing asked
    {0x13000, 8},                    // not readable: fails
    {0x20000, 256}, {0x200f0, 32},  // whole, then short at the end
    {0x10100, 16},                   // forced short
    {0x10200, 16},                   // forced failure
    {0x10300, 64},  {0x10300, 64},  // the same twice
    {0x0, 8},       {0x20080, 8},
};

TEST(ReadBatch, EachRequestGivesWhatItsOwnReadGives) {
    // The image either answers whole batched calls or ends them early, and the results must match
    // single reads both ways.
    for (bool stop_early : {false, true}) {
        SCOPED_TRACE(stop_early ? "calls cut short" : "whole calls");
        auto image = holed_image();
        image->stop_batched_reads_early(stop_early);
        expect_batch_matches_single_reads(*image, kImageCases);
        // More requests than one call takes.
        std::vector<Asked> many;
        // The 2500 requests cycle through the 14 cases.
        for (std::size_t i = 0; i < 2500; ++i) many.push_back(kImageCases[i % kImageCases.size()]);
        expect_batch_matches_single_reads(*image, many);
    }
}

TEST(ReadBatch, ALiveProcessGivesEachRequestWhatItsOwnReadGives) {
    int error = 0;
    // The test opens its own process so that pages it has just mapped and protected can be read
    // through the live path.
    auto self = platform::ProcessHandle::open(static_cast<std::uint32_t>(::getpid()), error);
    ASSERT_TRUE(self) << error;
    LiveProcessMemory memory(std::move(*self), 0, 0);

    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    auto* pages = static_cast<std::uint8_t*>(
        ::mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    for (std::size_t i = 0; i < 3 * page; ++i) pages[i] = static_cast<std::uint8_t>(i * 13);
    // The middle page becomes no-access, leaving readable pages on both sides of it.
    ASSERT_EQ(::mprotect(pages + page, page, PROT_NONE), 0);
    const auto base = reinterpret_cast<std::uint64_t>(pages);

    const std::vector<Asked> cases = {
        {base, 64},
        {base + page - 8, 16},      // short: stops at the guard page
        {base + page, 16},          // fails
        {base + 2 * page, 32},      // readable again after the guard page
        {base + 3 * page - 4, 8},   // short at the end of the mapping
        {0, 8},
        {base + 16, 0},
        {base + 2 * page + 100, 200},
    };
    expect_batch_matches_single_reads(memory, cases);
    std::vector<Asked> many;
    // (i * 5) % 8 visits all eight cases because 5 and 8 share no factor: i = 0 to 7 gives 0, 5,
    // 2, 7, 4, 1, 6, 3.
    for (std::size_t i = 0; i < 3000; ++i) many.push_back(cases[(i * 5) % cases.size()]);
    expect_batch_matches_single_reads(memory, many);
    ::munmap(pages, 3 * page);
}

TEST(ReadBatch, KeepsItsOwnBuffers) {
    auto image = holed_image();
    ReadBatch batch;
    // add returns an index used to fetch the bytes after the read. 0x10004 gives a[4..7], which is
    // 4, 5, 6, 7. 0x11ffe has only two bytes before the hole at 0x12000, so that span has size 2.
    // A failed request has an empty span.
    std::size_t whole = batch.add(0x10004, 4);
    std::size_t cut = batch.add(0x11ffe, 4);
    std::size_t failed = batch.add(0x12000, 4);
    batch.read(*image);
    EXPECT_EQ((std::vector<std::uint8_t>(batch.bytes(whole).begin(), batch.bytes(whole).end())),
              (std::vector<std::uint8_t>{4, 5, 6, 7}));
    EXPECT_EQ(batch.bytes(cut).size(), 2u);
    EXPECT_TRUE(batch.bytes(failed).empty());
}

}  // namespace
}  // namespace tarvo
