/*
 * Tests parsing Linux /proc maps lines into MapsEntry values and sorting those entries into
 * regions. parse_maps_line reads one line and parse_maps keeps only the lines that parse.
 * classify_regions takes the parsed entries with the game image's base and size and gives one
 * RegionInfo per entry, or more than one where an entry crosses the image's end.
 */
#include <gtest/gtest.h>

#include "platform/memory_regions.h"
#include "platform/process_maps.h"

namespace tarvo::platform {
namespace {

TEST(ProcessMaps, ParsesLinesWithAndWithoutPaths) {
    // The fields are the hex range, four permission letters, the hex file offset, the device and
    // the inode, then a path that may hold spaces; the padding before the path is not part of it.
    auto file = parse_maps_line(
        "7f0000001000-7f0000003000 r-xp 00002000 08:01 1234       /home/u/Games/Warcraft III/Warcraft III.exe");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->start, 0x7f0000001000u);
    EXPECT_EQ(file->end, 0x7f0000003000u);
    EXPECT_TRUE(file->readable);
    EXPECT_FALSE(file->writable);
    EXPECT_TRUE(file->executable);
    EXPECT_FALSE(file->shared);
    EXPECT_EQ(file->offset, 0x2000u);
    EXPECT_EQ(file->path, "/home/u/Games/Warcraft III/Warcraft III.exe");
    EXPECT_EQ(file_name_of(file->path), "Warcraft III.exe");

    // A line with no path, even one with a trailing space, gives an empty path; the letter s marks
    // a shared mapping.
    auto anonymous = parse_maps_line("10000-20000 rw-s 00000000 00:00 0 ");
    ASSERT_TRUE(anonymous);
    EXPECT_TRUE(anonymous->shared);
    EXPECT_EQ(anonymous->path, "");

    auto heap = parse_maps_line("55d0e0000000-55d0e0021000 rw-p 00000000 00:00 0                          [heap]");
    ASSERT_TRUE(heap);
    EXPECT_EQ(heap->path, "[heap]");
}

TEST(ProcessMaps, RejectsMalformedLines) {
    // Each line breaks one rule: no dash in the range, an end below the start, a non-hex start, a
    // two-letter permission field, or a bare 0x offset.
    for (const char* line : {"", "garbage", "1000 rw-p 0 00:00 0", "2000-1000 rw-p 0 00:00 0",
                             "zz-1000 rw-p 0 00:00 0", "1000-2000 rw 0 00:00 0", "1000-2000 rw-p 0x 00:00 0"}) {
        EXPECT_FALSE(parse_maps_line(line)) << line;
    }
    // The broken middle line is dropped without failing the whole text, so the second kept entry
    // is the one at 0x3000.
    std::vector<MapsEntry> entries = parse_maps("1000-2000 r--p 0 00:00 0\nbroken\n3000-4000 rw-p 0 00:00 0");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].start, 0x3000u);
}

// Builds an entry as a maps line would give it; perms must hold at least four letters, in maps
// order.
MapsEntry line(std::uint64_t start, std::uint64_t end, const char* perms, std::string path, std::uint64_t offset = 0) {
    MapsEntry e;
    e.start = start;
    e.end = end;
    e.readable = perms[0] == 'r';
    e.writable = perms[1] == 'w';
    e.executable = perms[2] == 'x';
    e.shared = perms[3] == 's';
    e.offset = offset;
    e.path = std::move(path);
    return e;
}

TEST(MemoryRegions, ClassesEachKindOfMapping) {
    std::vector<MapsEntry> maps = {
        line(0x10000, 0x20000, "rw-p", ""),
        line(0x20000, 0x30000, "rw-p", "[heap]"),
        line(0x30000, 0x31000, "---p", ""),
        line(0x40000, 0x41000, "r--p", "/usr/lib/libfoo.so"),
        line(0x41000, 0x42000, "r-xp", "/usr/lib/libfoo.so", 0x1000),
        line(0x50000, 0x51000, "r--p", "/usr/share/fonts/font.ttf"),
        line(0x60000, 0x61000, "rw-s", "/dev/shm/block"),
        line(0x70000, 0x71000, "rw-s", ""),
        line(0x80000, 0x81000, "r-xp", "[vdso]"),
        line(0x90000, 0x91000, "rw-p", "[stack]"),
        line(0xa0000, 0xa1000, "rw-p", "[anon:scratch]"),
    };
    // A base and size of zero mean there is no game image, so each kind here comes from the entry
    // alone: anonymous, heap, stack and anon-named memory are private, both pieces of the library
    // are image, and the font, both shared mappings and vdso are mapped.
    std::vector<RegionInfo> regions = classify_regions(maps, 0, 0);
    ASSERT_EQ(regions.size(), maps.size());
    RegionKind expected[] = {
        RegionKind::private_memory, RegionKind::private_memory, RegionKind::private_memory, RegionKind::image,
        RegionKind::image,          RegionKind::mapped,         RegionKind::mapped,         RegionKind::mapped,
        RegionKind::mapped,         RegionKind::private_memory, RegionKind::private_memory,
    };
    for (std::size_t i = 0; i < maps.size(); ++i) {
        EXPECT_EQ(regions[i].base, maps[i].start) << i;
        EXPECT_EQ(regions[i].kind, expected[i]) << i;
    }
    EXPECT_EQ(regions[2].access, RegionAccess::no_access);
    EXPECT_EQ(regions[0].access, RegionAccess::readable);
}

TEST(MemoryRegions, EverythingInsideTheGameImageIsImage) {
    // As Wine loads a program: the header page from the file, sections in
    // anonymous memory, and one anonymous line that reaches past the image.
    std::vector<MapsEntry> maps = {
        line(0x140000000, 0x140001000, "r--p", "/games/Warcraft III.exe"),
        line(0x140001000, 0x140005000, "r-xp", ""),
        line(0x140005000, 0x140010000, "rw-p", ""),
    };
    // The image runs from 0x140000000 to 0x140008000, so the third entry is split at that end:
    // 0x140005000 with size 0x3000 stays image and the remaining 0x8000 bytes are private. Three
    // entries therefore give four regions.
    std::vector<RegionInfo> regions = classify_regions(maps, 0x140000000, 0x8000);
    ASSERT_EQ(regions.size(), 4u);
    EXPECT_EQ(regions[0].kind, RegionKind::image);
    EXPECT_EQ(regions[1].kind, RegionKind::image);
    EXPECT_EQ(regions[2].base, 0x140005000u);
    EXPECT_EQ(regions[2].size, 0x3000u);
    EXPECT_EQ(regions[2].kind, RegionKind::image);
    EXPECT_EQ(regions[3].base, 0x140008000u);
    EXPECT_EQ(regions[3].size, 0x8000u);
    EXPECT_EQ(regions[3].kind, RegionKind::private_memory);
}

}  // namespace
}  // namespace tarvo::platform
