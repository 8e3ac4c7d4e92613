/*
 * Tests how running game processes are found and opened as GameClient values, and how their memory
 * is read and listed. Most tests start FakeGame processes, find them with find_own_clients, and
 * check pid, path, dotted version, image base and size, reads at page boundaries and the region
 * list. Others give find_game_clients_in and collect_pids_by_exe_name a hand-built process list
 * with an injected open function, or check the error texts of failed opens.
 */
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

#include "mem/mod/game_client.h"
#include "mem/mod/memory_region.h"
#include "mem/mod/process_read.h"
#include "platform/ascii_case.h"
#include "support/fake_game.h"
#include "support/own_clients.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

using test::FakeGame;
using test::FakeGameOptions;
using test::Protection;

using test::find_own_clients;

TEST(GameClients, FakeGameIsFoundWithPathVersionAndModule) {
    FakeGameOptions options;
    // The four version parts come back joined with dots, as checked below.
    options.image.version = platform::FileVersion{1, 36, 2, 21179};
    options.image.size_of_image = 0x5000;
    FakeGame game(options);

    auto clients = find_own_clients();
    ASSERT_TRUE(clients) << clients.error();
    ASSERT_EQ(clients->size(), 1u);
    const GameClient& client = clients->front();
    EXPECT_EQ(client.pid, game.pid());
    EXPECT_EQ(client.path, game.image_path());
    EXPECT_EQ(client.version, "1.36.2.21179");
    EXPECT_EQ(client.module_base, game.image_base());
    EXPECT_EQ(client.module_size, 0x5000u);
    EXPECT_EQ(client.handle->module_base(), game.image_base());
    EXPECT_TRUE(client_still_running(client));
    // The image reads from its base: the "MZ" of the header.
    EXPECT_EQ(read_process_bytes(client, client.module_base, 2), (std::vector<std::uint8_t>{'M', 'Z'}));

    // The live discovery sees it too.
    auto all = find_game_clients();
    ASSERT_TRUE(all) << all.error();
    // find_game_clients sees every matching process on the system, so this only asks that the
    // fake's pid be among them.
    EXPECT_TRUE(std::any_of(all->begin(), all->end(), [&](const GameClient& c) { return c.pid == game.pid(); }));
    EXPECT_TRUE(running_game_path());
}

TEST(GameClients, NamesCountInAnyAsciiCaseAndUnderAWindowsPath) {
    FakeGameOptions upper;
    // An all-uppercase executable name, and a second game known only by a backslash path in argv0:
    // both count as the game.
    upper.exe_name = "WARCRAFT III.EXE";
    FakeGame first(upper);
    FakeGameOptions windows;
    windows.argv0 = "C:\\Program Files\\Warcraft III\\_retail_\\x86_64\\Warcraft III.exe";
    FakeGame second(windows);

    auto clients = find_own_clients();
    ASSERT_TRUE(clients) << clients.error();
    ASSERT_EQ(clients->size(), 2u);
    // Snapshot order is pid order.
    std::vector<std::uint32_t> expected{first.pid(), second.pid()};
    // The pids are not known in advance, so the expected order comes from sorting them.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ((*clients)[0].pid, expected[0]);
    EXPECT_EQ((*clients)[1].pid, expected[1]);
    for (const GameClient& client : *clients) {
        EXPECT_NE(client.module_base, 0u);
        EXPECT_TRUE(client.version);
    }
}

TEST(GameClients, NoGameProcessIsAnError) {
    auto clients = find_own_clients();
    ASSERT_FALSE(clients);
    EXPECT_EQ(clients.error(), "Warcraft III.exe is not running");
}

TEST(GameClients, AGameWithoutItsModuleStillYieldsAClient) {
    FakeGameOptions options;
    // With no image mapped the client is still returned, with an empty path, no version, and a
    // zero module base and size.
    options.map_image = false;
    FakeGame game(options);
    auto clients = find_own_clients();
    ASSERT_TRUE(clients) << clients.error();
    ASSERT_EQ(clients->size(), 1u);
    EXPECT_EQ(clients->front().path, "");
    EXPECT_FALSE(clients->front().version);
    EXPECT_EQ(clients->front().module_base, 0u);
    EXPECT_EQ(clients->front().module_size, 0u);
}

TEST(GameClients, ImageMappedLikeWineIsOneModule) {
    FakeGameOptions options;
    // This layout maps the header page apart from the rest of the image, yet base and size must
    // still describe one module of size_of_image bytes.
    options.layout = test::ImageLayout::header_page;
    options.image.size_of_image = 0x8000;
    FakeGame game(options);
    auto clients = find_own_clients();
    ASSERT_TRUE(clients) << clients.error();
    const GameClient& client = clients->front();
    EXPECT_EQ(client.module_base, game.image_base());
    EXPECT_EQ(client.module_size, 0x8000u);
    // The anonymous part of the image is image memory, not private memory.
    for (const MemoryRegion& region : list_memory_regions(client, true)) {
        EXPECT_FALSE(region.base < client.module_base + client.module_size &&
                     client.module_base < region.base + region.size)
            << std::hex << region.base;
    }
    std::uint64_t image_bytes = 0;
    for (const MemoryRegion& region : list_memory_regions(client, false)) {
        if (region.base >= client.module_base && region.base < client.module_base + client.module_size) {
            EXPECT_FALSE(region.is_private);
            image_bytes += region.size;
        }
    }
    // The regions starting inside the module add up to exactly 0x8000, so its anonymous parts
    // count as image memory.
    EXPECT_EQ(image_bytes, 0x8000u);
}

TEST(GameClients, FailedOpensAreSkippedAndTheLastErrorKept) {
    // Pids 10 and 12 match the game name in different case; 11 is another program, and 13 stops
    // one letter short, so it does not match.
    std::vector<ProcessEntry> processes = {
        {10, 1, "Warcraft III.exe"}, {11, 1, "explorer.exe"}, {12, 1, "warcraft iii.exe"}, {13, 1, "Warcraft III.ex"}};
    auto refuse = [](std::uint32_t pid) -> Result<GameClient> {
        return make_error("refused " + std::to_string(pid));
    };
    auto refuse_first = [](std::uint32_t pid) -> Result<GameClient> {
        if (pid == 10) return make_error("refused 10");
        GameClient client;
        client.pid = pid;
        return client;
    };
    // When every open fails, the error is the last failure, which is pid 12's.
    auto none = find_game_clients_in(processes, refuse);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "refused 12");
    // A failed open is skipped: pid 10 is refused and pid 12 alone is returned.
    auto one = find_game_clients_in(processes, refuse_first);
    ASSERT_TRUE(one);
    ASSERT_EQ(one->size(), 1u);
    EXPECT_EQ(one->front().pid, 12u);

    // Matching ignores ASCII case but needs the whole name; an empty list gives no pids.
    EXPECT_EQ(collect_pids_by_exe_name(processes, "WARCRAFT III.EXE"), (std::vector<std::uint32_t>{10, 12}));
    EXPECT_EQ(collect_pids_by_exe_name(processes, "explorer.exe"), (std::vector<std::uint32_t>{11}));
    EXPECT_TRUE(collect_pids_by_exe_name({}, "x").empty());
}

TEST(GameClients, OpenFailureTexts) {
    auto missing = open_game_client(0x7FFFFFF0u);
    ASSERT_FALSE(missing);
    // The message gives the pid in decimal: 0x7FFFFFF0 is 2147483632.
    EXPECT_EQ(missing.error(), "OpenProcess failed (pid 2147483632), GetLastError=3");

    // pid 1 is refused where this runs without the right to read it (a
    // container's init); elsewhere there is nothing to see.
    auto init = open_game_client(1);
    if (init) GTEST_SKIP() << "this process may read pid 1";
    EXPECT_EQ(init.error(),
              "OpenProcess access denied (pid 1) \xE2\x80\x94 the game runs with higher privileges than tarvo; "
              "start tarvo as administrator");
}

TEST(GameClients, ParentIsTheProcessThatStartedIt) {
    FakeGame game;
    auto clients = find_own_clients();
    ASSERT_TRUE(clients) << clients.error();
    // The fake game is started by the test executable, so its parent is reported by that
    // executable's name.
    EXPECT_EQ(parent_process_of(clients->front()), "tarvo_mem_tests");
    GameClient stranger;
    stranger.pid = 0x7FFFFFF0u;
    EXPECT_FALSE(parent_process_of(stranger));
}

TEST(GameClients, AClientWhoseProcessEndedReadsNothing) {
    FakeGame game;
    std::uint64_t data = game.allocate(4096);
    game.write_u32(data, 0xC0FFEE);
    auto clients = find_own_clients();
    ASSERT_TRUE(clients) << clients.error();
    const GameClient& client = clients->front();
    EXPECT_EQ(read_process_u32(client, data), 0xC0FFEEu);

    // Once the process has ended, every read fails and the region list is empty.
    game.exit_and_wait(0);
    EXPECT_FALSE(client_still_running(client));
    EXPECT_FALSE(read_process_u32(client, data));
    EXPECT_FALSE(read_process_bytes_partial(client, data, 16));
    EXPECT_TRUE(list_memory_regions(client, false).empty());
}

TEST(GameClients, LiveReadsAcrossANoAccessPage) {
    FakeGame game;
    std::uint64_t pages = game.allocate(2 * 4096);
    std::vector<std::uint8_t> tail(8, 0x5A);
    game.write(pages + 4096 - 8, tail);
    // The second page becomes no-access, so a range starting 8 bytes before it crosses the
    // boundary.
    game.protect(pages + 4096, 4096, Protection::none);
    auto clients = find_own_clients();
    ASSERT_TRUE(clients) << clients.error();
    const GameClient& client = clients->front();

    // A whole read of the 16 bytes fails, while the partial read returns the 8 readable ones.
    EXPECT_FALSE(read_process_bytes(client, pages + 4096 - 8, 16));
    EXPECT_EQ(read_process_bytes_partial(client, pages + 4096 - 8, 16), tail);
    EXPECT_FALSE(read_process_u32(client, pages + 4096));
    game.write_u64(pages, 0x7ffffffffffe);
    // The pointer read accepts 0x7ffffffffffe and rejects 0x7fffffffffff, one above it.
    EXPECT_EQ(read_process_pointer(client, pages), 0x7ffffffffffeu);
    game.write_u64(pages, 0x7fffffffffff);
    EXPECT_FALSE(read_process_pointer(client, pages));
    game.write_cstring(pages + 16, "Grubby#1278");
    // The string read stops at the terminator, within a limit of 96 bytes.
    EXPECT_EQ(read_process_cstring(client, pages + 16, 96), "Grubby#1278");
}

TEST(GameClients, RegionListOfTheFake) {
    test::TempDir dir;
    std::string data_file = dir.file("data.bin");
    // The file needs some content so that it can be mapped into the fake below.
    std::FILE* f = std::fopen(data_file.c_str(), "wb");
    std::fputs("some file", f);
    std::fclose(f);

    FakeGame game;
    std::uint64_t private_block = game.allocate(3 * 4096);
    std::uint64_t guarded = game.allocate(4096, Protection::none);
    std::uint64_t shared = game.map_shared(4096);
    std::uint64_t file = game.map_file(data_file);
    auto clients = find_own_clients();
    ASSERT_TRUE(clients) << clients.error();
    const GameClient& client = clients->front();

    auto contains = [](const std::vector<MemoryRegion>& regions, std::uint64_t address) {
        return std::any_of(regions.begin(), regions.end(),
                           [&](const MemoryRegion& r) { return r.base <= address && address < r.base + r.size; });
    };
    // false lists every listed region, and true only the private ones.
    std::vector<MemoryRegion> all = list_memory_regions(client, false);
    std::vector<MemoryRegion> own = list_memory_regions(client, true);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(),
                               [](const MemoryRegion& a, const MemoryRegion& b) { return a.base < b.base; }));
    EXPECT_TRUE(contains(all, private_block));
    // The last page of the three-page private block is listed too, so the block is covered to its
    // end.
    EXPECT_TRUE(contains(own, private_block + 2 * 4096));
    EXPECT_TRUE(contains(all, game.image_base()));
    EXPECT_FALSE(contains(own, game.image_base()));
    // The no-access block, the shared mapping and the file mapping are missing even from the full
    // list.
    for (std::uint64_t hidden : {guarded, shared, file}) {
        EXPECT_FALSE(contains(all, hidden)) << std::hex << hidden;
    }
    for (const MemoryRegion& region : own) EXPECT_TRUE(region.is_private);
}

}  // namespace
}  // namespace tarvo
