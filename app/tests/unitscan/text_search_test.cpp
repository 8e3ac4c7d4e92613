// --findstr over memory images (checked against a plain search of the same
// bytes) and over fake games.
#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mem/mod/memory_region.h"
#include "mem/mod/process_read.h"
#include "mem/unitscan/text_search.h"
#include "support/fake_game.h"
#include "support/manual_wait_clock.h"
#include "support/memory_image.h"
#include "support/own_clients.h"

namespace tarvo {
namespace {

constexpr std::uint64_t kModule = 0x140000000;
constexpr std::uint64_t kHeap = 0x10000000;
constexpr std::uint64_t kLibrary = 0x7ff000000000;
constexpr std::uint64_t kMiB = 0x100000;
// At 10 bytes this text leaves 26 bytes of after-context in a 72-byte span that starts 36 bytes
// before a hit, when the window allows that much.
const std::string kText = "Alice#1234";

// Untouched bytes around a planted copy, and the bytes of non-ASCII letters, show up in a hit's
// context as dots.
std::string dots(std::size_t n) { return std::string(n, '.'); }

// Matches one hit line of the report: two spaces, the address as 12 hex digits, the label
// left-aligned in 18 columns, then the context.
std::string hit_line(std::uint64_t address, const std::string& label, const std::string& context) {
    return fmt::format("  0x{:012x} {:<18} {}\n", address, label, context);
}

// Each added image becomes a client with pid 100, 101, … in the order it was added. With this
// clock every header reports 0ns.
struct SearchWorld {
    std::vector<std::unique_ptr<test::MemoryImage>> images;
    test::ManualWaitClock clock;

    test::MemoryImage& add_client() {
        images.push_back(std::make_unique<test::MemoryImage>());
        return *images.back();
    }
    ProbeContext context() {
        return {[this]() -> Result<std::vector<GameClient>> {
                    std::vector<GameClient> clients;
                    for (std::size_t i = 0; i < images.size(); ++i) {
                        clients.push_back(test::image_client_view(*images[i], static_cast<std::uint32_t>(100 + i)));
                    }
                    return clients;
                },
                &clock, {}, {}};
    }
};

void write_text(test::MemoryImage& image, std::uint64_t address, std::string_view text) {
    image.write(address, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Reads each hit address from a line that starts with "  0x", parsing the 12 hex digits after it;
// the +5 skips the newline, the two spaces and "0x". Header lines begin with "pid" and never
// match.
std::vector<std::uint64_t> reported_addresses(const std::string& report) {
    std::vector<std::uint64_t> addresses;
    for (std::size_t at = report.find("\n  0x"); at != std::string::npos; at = report.find("\n  0x", at + 1)) {
        addresses.push_back(std::stoull(report.substr(at + 5, 12), nullptr, 16));
    }
    return addresses;
}

// Of the eight planted copies only six are reported, because the copies in the mapped region and
// in the no-access region are left out. The module region is labelled by the hit's offset from the
// module base. The library image has no module set and is labelled heap.
TEST(TextSearch, HeapAndImageHitsWithLabelsContextsAndWindowSeams) {
    SearchWorld world;
    test::MemoryImage& image = world.add_client();
    image.add_region(kModule, 0x20000, test::RegionKind::image).set_module(kModule, 0x20000);
    image.add_region(kLibrary, 0x1000, test::RegionKind::image);
    image.add_region(kHeap, 3 * kMiB);
    image.add_region(0x50000000, 0x1000, test::RegionKind::mapped);
    image.add_region(0x60000000, 0x1000, test::RegionKind::private_memory, test::RegionAccess::no_access);
    image.add_region(0x70000000, 4);  // shorter than the text
    for (std::uint64_t address : {kModule + 0x1a2b, kLibrary + 0x40, kHeap + 10, kHeap + kMiB - 4,
                                  kHeap + 2 * kMiB - 9 - 9, kHeap + 3 * kMiB - 10, std::uint64_t{0x50000010},
                                  std::uint64_t{0x60000010}}) {
        write_text(image, address, kText);
    }
    // Only four bytes fit, so this region can never hold a match.
    write_text(image, 0x70000000, "Alic");

    // Window 1 starts 9 bytes before the first seam, window 2 9 bytes before
    // window 1's end: a text there lies whole only in the later window. The
    // region's last window starts 27 bytes before its end, which cuts the
    // last hit's context.
    const std::string expected =
        "pid 100 : Alice#1234 \xE2\x80\x94 6 hit(s) in 0ns\n" +
        hit_line(kHeap + 10, "heap", dots(10) + kText + dots(26)) +
        hit_line(kHeap + kMiB - 4, "heap", dots(5) + kText + dots(26)) +
        hit_line(kHeap + 2 * kMiB - 18, "heap", kText + dots(26)) +
        hit_line(kHeap + 3 * kMiB - 10, "heap", dots(17) + kText) +
        hit_line(kModule + 0x1a2b, "rva 0x1a2b", dots(36) + kText + dots(26)) +
        hit_line(kLibrary + 0x40, "heap", dots(36) + kText + dots(26));
    // Window 1 starts at kHeap + kMiB - 9, so the hit at kHeap + kMiB - 4 sits 5 bytes into it and
    // gets 5 dots of before-context. The hit at kHeap + 10 gets 10 dots because the region begins
    // there.
    EXPECT_EQ(cli_findstr(world.context(), kText), expected);
}

// 38 copies plus the one in the second region make 39 hits, under the cap. Exactly 40 copies in
// the first region already reach the cap and add the note.
TEST(TextSearch, FortyHitsEndTheClientsSearch) {
    struct Case {
        int copies;  // in the first region; one more copy lies in the second
        std::size_t hits;
        const char* note;
    } cases[] = {{100, 40, " (stopped at the cap)"}, {40, 40, " (stopped at the cap)"}, {38, 39, ""}};
    for (const Case& c : cases) {
        SearchWorld world;
        test::MemoryImage& image = world.add_client();
        image.add_region(kHeap, 0x10000);
        image.add_region(kHeap + 0x20000, 0x1000);
        // Copies sit 64 bytes apart, so even 100 of them (6400 bytes) fit in the 0x10000-byte
        // region without overlapping.
        for (int i = 0; i < c.copies; ++i) write_text(image, kHeap + 64 * static_cast<std::uint64_t>(i), kText);
        write_text(image, kHeap + 0x20000, kText);
        std::string report = cli_findstr(world.context(), kText);
        EXPECT_EQ(report.substr(0, report.find('\n')),
                  fmt::format("pid 100 : Alice#1234 \xE2\x80\x94 {} hit(s) in 0ns{}", c.hits, c.note))
            << c.copies;
        EXPECT_EQ(reported_addresses(report).size(), c.hits) << c.copies;
        // The cap ends the search before the second region.
        EXPECT_EQ(report.find(fmt::format("0x{:012x}", kHeap + 0x20000)) != std::string::npos, c.hits < 40);
    }
}

// Every position at which a plain search of each whole region finds the text.
std::vector<std::uint64_t> plain_search(const test::MemoryImage& image, std::string_view text) {
    // Compares as unsigned bytes so that the non-ASCII bytes of the text match the bytes read.
    auto same_byte = [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); };
    std::vector<std::uint64_t> found;
    for (const MemoryRegion& region : list_memory_regions(image, false)) {
        std::optional<std::vector<std::uint8_t>> bytes = read_process_bytes(image, region.base, region.size);
        // A region whose bytes cannot be read contributes nothing.
        if (!bytes) continue;
        // Searching again one byte after each match lets copies that share bytes both be found.
        for (auto at = bytes->begin();
             (at = std::search(at, bytes->end(), text.begin(), text.end(), same_byte)) != bytes->end(); ++at) {
            found.push_back(region.base + static_cast<std::uint64_t>(at - bytes->begin()));
        }
    }
    return found;
}

TEST(TextSearch, FindsWhatAPlainSearchFindsAcrossSeamsAndOverlappingCopies) {
    SearchWorld world;
    test::MemoryImage& image = world.add_client();
    image.add_region(kHeap, 5 * kMiB / 2);
    image.add_region(kHeap + 4 * kMiB, kMiB + 0x100);
    // Copies before, across and after window seams, and two copies that share bytes.
    const std::string text = "ab\xC3\x9C" "ab";
    const std::uint64_t seams[] = {kHeap + kMiB, kHeap + 2 * kMiB - 5, kHeap + 4 * kMiB + kMiB};
    const std::uint64_t planted[] = {seams[0] - 13, seams[0] - 6, seams[0] + 10, seams[1] - 3,
                                     seams[1] + 10, seams[2] - 5, seams[2] + 63};
    for (std::uint64_t address : planted) write_text(image, address, text);
    // Two copies overlap here: the second starts at offset 4 and shares the first copy's final
    // "ab".
    write_text(image, kHeap + 0x1000, "ab\xC3\x9C" "ab\xC3\x9C" "ab");

    std::vector<std::uint64_t> expected = plain_search(image, text);
    // Seven planted copies plus the two overlapping ones make nine.
    ASSERT_EQ(expected.size(), 9u);
    // Keeps the count under the 40-hit cap, so the cap cannot hide a difference from the plain
    // search.
    ASSERT_LT(expected.size(), 40u);
    // Windows without the overlap would miss the copies across the seams, and
    // an overlap one byte longer would list the copy 6 bytes before one twice.
    EXPECT_EQ(reported_addresses(cli_findstr(world.context(), text)), expected);
}

TEST(TextSearch, TwoClientsTwoSectionsAndNoClient) {
    SearchWorld world;
    for (int i = 0; i < 2; ++i) {
        test::MemoryImage& image = world.add_client();
        image.add_region(kHeap, 0x1000);
        // Client i gets i + 1 copies at steps of 0x100, giving one hit for pid 100 and two for pid
        // 101.
        for (int copy = 0; copy <= i; ++copy) write_text(image, kHeap + 0x100 * static_cast<std::uint64_t>(copy + 1), "\xC3\x9Clo");
    }
    // Ü's two UTF-8 bytes render as dots, so the 4-byte text shows as "..lo". 36 bytes before,
    // plus 4, plus 32 after again spans 72 bytes.
    std::string context_1 = dots(36) + "..lo" + dots(32);
    EXPECT_EQ(cli_findstr(world.context(), "\xC3\x9Clo"),
              "pid 100 : \xC3\x9Clo \xE2\x80\x94 1 hit(s) in 0ns\n" + hit_line(kHeap + 0x100, "heap", context_1) +
                  "pid 101 : \xC3\x9Clo \xE2\x80\x94 2 hit(s) in 0ns\n" + hit_line(kHeap + 0x100, "heap", context_1) +
                  hit_line(kHeap + 0x200, "heap", context_1));

    test::ManualWaitClock clock;
    ProbeContext none{[]() -> Result<std::vector<GameClient>> { return make_error("Warcraft III.exe is not running"); },
                      &clock, {}, {}};
    // When the client lookup fails, only its error message is printed, as one line.
    EXPECT_EQ(cli_findstr(none, "x"), "Warcraft III.exe is not running\n");
    ProbeContext empty{[]() -> Result<std::vector<GameClient>> { return std::vector<GameClient>{}; }, &clock, {}, {}};
    // An empty client list is not an error, but it gets its own line.
    EXPECT_EQ(cli_findstr(empty, "x"), "no Warcraft III client running\n");
}

// Two fake game processes, reached through find_own_clients. The first holds the text both in its
// heap and in its image.
TEST(TextSearch, FakeGamesHeapAndImage) {
    test::FakeGame first, second;
    const std::string text = "Zyx-Quartermaster#4711";
    std::uint64_t heap = first.allocate(0x2000);
    first.write_cstring(heap + 0x40, text);
    first.write_cstring(first.image_base() + 0x3000, text);
    std::uint64_t other_heap = second.allocate(0x2000);
    second.write_cstring(other_heap + 0x80, text);

    test::ManualWaitClock clock;
    std::string report = cli_findstr({test::find_own_clients, &clock, {}, {}}, text);
    // write_cstring ends the text with a zero byte, which shows as the first dot. That dot plus 13
    // more fill the 72-byte span after 36 + 22 bytes.
    const std::string after = "." + dots(13);
    std::string first_section = fmt::format("pid {} : {} \xE2\x80\x94 2 hit(s) in 0ns\n", first.pid(), text) +
                                hit_line(heap + 0x40, "heap", dots(36) + text + after) +
                                hit_line(first.image_base() + 0x3000, "rva 0x3000", dots(36) + text + after);
    std::string second_section = fmt::format("pid {} : {} \xE2\x80\x94 1 hit(s) in 0ns\n", second.pid(), text) +
                                 hit_line(other_heap + 0x80, "heap", dots(36) + text + after);
    // The order in which clients are found is not fixed, so either section may come first.
    EXPECT_TRUE(report == first_section + second_section || report == second_section + first_section) << report;
}

}  // namespace
}  // namespace tarvo
