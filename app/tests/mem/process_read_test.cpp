/*
 * Exercises the process-read helpers against MemoryImage, a fake process memory whose regions,
 * read limits, failing addresses and running state each test sets up. The helpers return an empty
 * optional when a read fails or comes back short, or when the bytes break a rule: pointers must
 * fall in a fixed range, and C strings need a zero within the limit and may hold only printable
 * ASCII or valid UTF-8. Adjacent regions read as one stretch, like real process memory, while
 * holes and no-access regions stop a read. Clients read through their handle, and an empty
 * GameClient fails each call tried here.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "mem/mod/memory_region.h"
#include "mem/mod/process_read.h"
#include "support/memory_image.h"

namespace tarvo {
namespace {

using test::MemoryImage;
using test::RegionAccess;
using test::RegionKind;

constexpr std::uint64_t kBase = 0x200000;

// Narrows each int to a byte, so the case tables can mix characters and values above 0x7F.
std::vector<std::uint8_t> bytes_of(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// Pointers are accepted from 0x10000 up to 0x7ffffffffffe; 0xffff just below that range and
// 0x7fffffffffff just above it are refused.
TEST(ProcessRead, PointerRange) {
    struct Case {
        std::uint64_t value;
        bool valid;
    } cases[] = {
        {0, false},
        {0xffff, false},
        {0x10000, true},
        {0x7ffffffffffe, true},
        {0x7fffffffffff, false},
        {0xffffffffffffffff, false},
    };
    for (const Case& c : cases) {
        MemoryImage image;
        image.add_region(kBase, 0x1000).write_u64(kBase, c.value);
        auto pointer = read_process_pointer(image, kBase);
        EXPECT_EQ(pointer.has_value(), c.valid) << std::hex << c.value;
        if (pointer) {
            EXPECT_EQ(*pointer, c.value);
        }
        EXPECT_EQ(read_process_u64(image, kBase), c.value);  // the plain word is not tested
    }
    // An 8-byte read that reports 7 bytes gives none.
    MemoryImage short_image;
    // The eight bytes are written but only seven are reported read, so both the pointer and the
    // plain word must fail.
    short_image.add_region(kBase, 0x1000).write_u64(kBase, 0x20000).limit_read(kBase, 7);
    EXPECT_FALSE(read_process_pointer(short_image, kBase));
    EXPECT_FALSE(read_process_u64(short_image, kBase));
}

TEST(ProcessRead, CStrings) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::optional<std::string> text;
    } cases[] = {
        {"plain", bytes_of({'A', 'b', 0}), "Ab"},
        {"zero first", bytes_of({0, 'x'}), ""},
        {"tab", bytes_of({'a', 0x09, 0}), std::nullopt},
        {"delete", bytes_of({'a', 0x7F, 0}), std::nullopt},
        {"two-byte utf-8", bytes_of({0xC3, 0xA9, 0}), "\xC3\xA9"},
        {"lone 0xff", bytes_of({0xFF, 0}), std::nullopt},
        {"cut utf-8", bytes_of({'a', 0xE2, 0x82, 0}), std::nullopt},
        {"95 bytes and zero", std::vector<std::uint8_t>(95, 'q'), std::string(95, 'q')},
        {"96 without zero", std::vector<std::uint8_t>(96, 'q'), std::nullopt},
    };
    for (Case& c : cases) {
        // The 95-byte case gets its terminator here, making 96 bytes, which is exactly the limit
        // passed below.
        if (c.bytes.size() == 95) c.bytes.push_back(0);
        MemoryImage image;
        image.add_region(kBase, 0x1000).write(kBase, c.bytes);
        EXPECT_EQ(read_process_cstring(image, kBase, 96), c.text) << c.what;
    }
    MemoryImage image;
    image.add_region(kBase, 0x1000).write_cstring(kBase, "name");
    EXPECT_FALSE(read_process_cstring(image, kBase, 0));
    // The limit counts the terminator, so "name" needs 5 bytes: 4 stops just before the zero.
    EXPECT_FALSE(read_process_cstring(image, kBase, 4));  // the zero lies past the limit
    EXPECT_EQ(read_process_cstring(image, kBase, 5), "name");
    EXPECT_EQ(read_process_cstring(image, kBase, 4096), "name");  // more than the stack buffer
    // A text at the very end of readable memory: the read is short but holds the zero.
    image.write_cstring(kBase + 0x1000 - 3, "ok");
    EXPECT_EQ(read_process_cstring(image, kBase + 0x1000 - 3, 96), "ok");
}

TEST(ProcessRead, ShortAndFailedReads) {
    MemoryImage image;
    std::vector<std::uint8_t> pattern(16);
    for (int i = 0; i < 16; ++i) pattern[i] = static_cast<std::uint8_t>(i + 1);
    // Sixteen bytes are written, but a read at kBase reports at most 8.
    image.add_region(kBase, 0x1000).write(kBase, pattern).limit_read(kBase, 8);

    // A full read needs every requested byte, while the partial read accepts the 8 it got.
    EXPECT_FALSE(read_process_bytes(image, kBase, 16));
    auto partial = read_process_bytes_partial(image, kBase, 16);
    ASSERT_TRUE(partial);
    EXPECT_EQ(*partial, std::vector<std::uint8_t>(pattern.begin(), pattern.begin() + 8));
    EXPECT_EQ(read_process_bytes(image, kBase, 8), std::vector<std::uint8_t>(pattern.begin(), pattern.begin() + 8));
    // Bytes 01 02 03 04 come back little-endian as 0x04030201.
    EXPECT_EQ(read_process_u32(image, kBase), 0x04030201u);

    // A success with no bytes, and a failure that copied its bytes, give none.
    image.limit_read(kBase + 0x100, 0).fail_read(kBase + 0x200);
    EXPECT_FALSE(read_process_bytes_partial(image, kBase + 0x100, 4));
    EXPECT_FALSE(read_process_u32(image, kBase + 0x100));
    EXPECT_FALSE(read_process_bytes_partial(image, kBase + 0x200, 4));
    EXPECT_FALSE(read_process_u32(image, kBase + 0x200));
    EXPECT_FALSE(read_process_cstring(image, kBase + 0x200, 96));

    // Zero-length reads and reads over kMaxReadBytes are refused before memory is touched.
    EXPECT_FALSE(read_process_bytes(image, kBase, 0));
    EXPECT_FALSE(read_process_bytes_partial(image, kBase, 0));
    EXPECT_FALSE(read_process_bytes(image, kBase, kMaxReadBytes + 1));
}

TEST(ProcessRead, ReadsCrossRegionsLikeAProcess) {
    MemoryImage image;
    image.add_region(kBase, 0x1000)
        .add_region(kBase + 0x1000, 0x1000)  // adjacent: one read runs on
        .add_region(kBase + 0x2000, 0x1000, RegionKind::private_memory, RegionAccess::no_access)
        .add_region(kBase + 0x4000, 0x1000);  // after a hole
    // The word starts 4 bytes before the first region's end, so the read is split 4 and 4 across
    // the seam.
    image.write_u64(kBase + 0xFFC, 0x8877665544332211u);
    EXPECT_EQ(read_process_u64(image, kBase + 0xFFC), 0x8877665544332211u);

    // 16 bytes that run into the no-access region: none; partially the readable 8.
    EXPECT_FALSE(read_process_bytes(image, kBase + 0x2000 - 8, 16));
    auto partial = read_process_bytes_partial(image, kBase + 0x2000 - 8, 16);
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->size(), 8u);
    EXPECT_FALSE(read_process_u32(image, kBase + 0x2000));
    EXPECT_FALSE(read_process_u32(image, kBase + 0x3000));   // the hole
    // The last region ends at kBase + 0x5000, so only 8 of the 64 bytes exist.
    EXPECT_EQ(read_process_bytes_partial(image, kBase + 0x4FF8, 64)->size(), 8u);  // the end of everything
    // An address this close to the top would wrap around if 4 were added to it, so the read must
    // fail.
    EXPECT_FALSE(read_process_u32(image, 0xFFFFFFFFFFFFFFFEu));

    // Once the image stops running, a read of mapped memory fails too.
    image.set_running(false);
    EXPECT_FALSE(read_process_u32(image, kBase));
}

TEST(ProcessRead, ClientsReadThroughTheirHandle) {
    auto image = std::make_unique<MemoryImage>();
    // set_module is what gives the client its module_base below.
    image->add_region(kBase, 0x1000).write_u32(kBase, 42).set_module(kBase, 0x1000);
    GameClient client = test::image_client(std::move(image), 7);
    EXPECT_EQ(client.module_base, kBase);
    EXPECT_EQ(read_process_u32(client, kBase), 42u);
    EXPECT_TRUE(client_still_running(client));

    GameClient empty;
    EXPECT_FALSE(read_process_u32(empty, kBase));
    EXPECT_FALSE(read_process_bytes(empty, kBase, 4));
    // The empty client lists no regions and reports itself as not running.
    EXPECT_TRUE(list_memory_regions(empty, false).empty());
    EXPECT_FALSE(client_still_running(empty));
}

// Only image and private regions that are readable and not guarded are listed, and passing true
// also drops image regions; the third field is true for the private regions and false for the
// image region.
TEST(MemoryRegions, ListOnlyReadablePrivateAndImageRegions) {
    MemoryImage image;
    image.add_region(0x10000, 0x1000, RegionKind::image)
        .add_region(0x20000, 0x2000, RegionKind::private_memory)
        .add_region(0x30000, 0x1000, RegionKind::mapped)
        .add_region(0x40000, 0x1000, RegionKind::private_memory, RegionAccess::guard)
        .add_region(0x50000, 0x1000, RegionKind::private_memory, RegionAccess::no_access)
        .add_region(0x60000, 0x1000, RegionKind::image, RegionAccess::no_access)
        .add_region(0x70000, 0x3000, RegionKind::private_memory);
    EXPECT_EQ(list_memory_regions(image, false),
              (std::vector<MemoryRegion>{{0x10000, 0x1000, false}, {0x20000, 0x2000, true}, {0x70000, 0x3000, true}}));
    EXPECT_EQ(list_memory_regions(image, true),
              (std::vector<MemoryRegion>{{0x20000, 0x2000, true}, {0x70000, 0x3000, true}}));
}

}  // namespace
}  // namespace tarvo
