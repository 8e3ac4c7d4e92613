/*
 * Checks the observer report, which gives each client's pid, the count of slot records whose team
 * reads 24 or -1, and one line per hit. Each hit line holds the address, the team, a decoded tuple
 * or None, and back-offset name labels. Clients come from fake game processes or in-memory images.
 * The tests pin the error text, the caps of 40 decoded hits and six labels, the skipping of
 * candidates that give no label, and the replacement of control characters.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mem/mod/observer_diagnostics.h"
#include "support/fake_game.h"
#include "support/memory_image.h"
#include "support/slot_scenario.h"

namespace tarvo {
namespace {

using test::FakeGame;

// Wraps a ready list of clients in the Result type a finder returns, so the report can take it
// directly.
Result<std::vector<GameClient>> clients_of(std::vector<GameClient> clients) { return clients; }

// Opens the fake game through the same pid-based opener as real clients; on failure it throws the
// error text so the test stops.
GameClient open_fake(const FakeGame& game) {
    auto client = open_game_client(game.pid());
    if (!client) throw std::runtime_error(client.error());
    return std::move(client).value();
}

TEST(ObserverDiagnostics, WithoutAClientTheReportIsTheErrorText) {
    // With no pids there is no client, and the report is only the not-running text.
    EXPECT_EQ(observer_diagnostics_report(find_game_clients_in({}, open_game_client)),
              "Warcraft III.exe is not running\n");
}

TEST(ObserverDiagnostics, ReportsTheObserverRecordsOfEachFakeGame) {
    FakeGame watching;
    FakeGame playing;
    // Two of the three records carry observer teams, 24 and 0xFFFFFFFF, which prints as -1. The
    // team-0 player is not counted, and the playing game reports zero.
    const std::uint64_t block = watching.allocate(test::slot_group_bytes(3));
    test::SlotGroup slots = test::build_slot_group(block, {
                                                              {test::observer_fields(0, 24), "Watcher#77"},
                                                              {test::observer_fields(1, 0xFFFFFFFF), "Spectator", true},
                                                              {test::player_fields(2, 0, 3), "Player#1"},
                                                          });
    slots.patch.apply(watching);
    const std::uint64_t played = playing.allocate(test::slot_group_bytes(2));
    test::build_slot_group(played, {{test::player_fields(0, 0, 1), "A#1"}, {test::player_fields(1, 1, 2), "B#2"}})
        .patch.apply(playing);

    std::vector<GameClient> clients;
    clients.push_back(open_fake(watching));
    clients.push_back(open_fake(playing));
    std::string expected =
        fmt::format("pid {}: 2 record(s) with an observer team (24 or -1)\n", watching.pid()) +
        fmt::format("  0x{:012x} team=24 Some((1, 0, 1, false))  -0x208 Watcher#77\n", slots.slot_addrs[0]) +
        fmt::format("  0x{:012x} team=-1 Some((1, 1, 1, false))  -0x208 Spectator\n", slots.slot_addrs[1]) +
        fmt::format("pid {}: 0 record(s) with an observer team (24 or -1)\n", playing.pid());
    EXPECT_EQ(observer_diagnostics_report(clients_of(std::move(clients))), expected);
}

TEST(ObserverDiagnostics, DecodesTheFirst40HitsWithUpToSixLabels) {
    auto owned = std::make_unique<test::MemoryImage>();
    test::MemoryImage& image = *owned;
    const std::uint64_t base = 0x10000000;
    const std::uint64_t mib = std::uint64_t{1} << 20;
    // One MiB plus 0x10000 makes the scan cross from its first window into the second.
    image.add_region(base, mib + 0x10000);

    // A hit with eight name candidates, one whose colour does not read, one
    // in the overlap of the first two windows, then 51 without names.
    const std::uint64_t named = base + 0x1000;
    test::MemoryPatch patch;
    // The named hit gets pointers at back offsets 0x40 through 0x78 to Name0 to Name7; only the
    // six nearest are printed.
    test::put_slot_fields(patch, named, {.slot_state = 3, .team = 24, .race_choice = 0x60, .race = 2});
    for (std::uint64_t i = 0; i < 8; ++i) {
        std::uint64_t text = base + 0x100 + i * 0x20;
        patch.cstring(text, "Name" + std::to_string(i));
        patch.u64(named - 0x40 - i * 8, text);
    }
    const std::uint64_t unreadable_color = base + 0x2000;
    test::put_slot_fields(patch, unreadable_color, test::observer_fields(5, 0xFFFFFFFF));
    // Eight bytes before the first window's end lies in the overlap of both windows, so it is
    // found twice. The 54 records therefore report as 55.
    const std::uint64_t in_overlap = base + mib - 8;
    test::put_slot_fields(patch, in_overlap, test::observer_fields(6));
    std::vector<std::uint64_t> plain;
    for (std::uint64_t i = 0; i < 51; ++i) {
        plain.push_back(base + mib + 0x1000 + i * 0x40);
        test::put_slot_fields(patch, plain.back(), test::observer_fields(7, 24));
    }
    patch.apply(image);
    // Failing the read just before the slot makes its decode None and leaves the line without
    // labels.
    image.fail_read(unreadable_color - 32);
    std::vector<GameClient> clients;
    clients.push_back(test::image_client(std::move(owned), 4242));

    std::string expected = "pid 4242: 55 record(s) with an observer team (24 or -1)\n";
    expected += fmt::format(
        "  0x{:012x} team=24 Some((2, 0, 3, false))  -0x40 Name0  -0x48 Name1  -0x50 Name2  -0x58 Name3  -0x60 Name4  "
        "-0x68 Name5\n",
        named);
    expected += fmt::format("  0x{:012x} team=-1 None  \n", unreadable_color);
    expected += fmt::format("  0x{:012x} team=24 Some((1, 6, 1, false))  \n", in_overlap);
    expected += fmt::format("  0x{:012x} team=24 Some((1, 6, 1, false))  \n", in_overlap);
    // 40 decoded lines minus the four above leaves 36 of the 51 plain hits.
    for (std::size_t i = 0; i < 36; ++i) expected += fmt::format("  0x{:012x} team=24 Some((1, 7, 1, false))  \n", plain[i]);
    EXPECT_EQ(observer_diagnostics_report(clients_of(std::move(clients))), expected);
}

// Labels follow the candidate order, skip those that give no string, and stop at the limit: 1
// keeps Foo#1, 0 keeps none.
TEST(ObserverDiagnostics, LabelsSkipCandidatesThatLeadNowhere) {
    auto owned = std::make_unique<test::MemoryImage>();
    const std::uint64_t base = 0x10000000;
    const std::uint64_t slot = base + 0x900;
    owned->add_region(base, 0x1000);
    owned->write_cstring(base + 0x100, "Foo#1");
    owned->write_cstring(base + 0x140, "Bar#2");
    owned->write_u64(base + 0x200, base + 0x140);  // a pointer cell
    owned->write_u64(slot - 0x50, base + 0x100);
    owned->write_u64(slot - 0x60, base + 0x200);
    GameClient client = test::image_client(std::move(owned));
    // {0x50, true} reads Foo#1's text bytes as a pointer, which does not read. {0x1000, false}
    // lands at base - 0x700, before the region.
    std::vector<NameCandidate> candidates = {
        {0x40, false},   // a zero word
        {0x50, false},   // Foo#1
        {0x50, true},    // the text's bytes as a pointer: unreadable
        {0x60, true},    // Bar#2 through the cell
        {0x1000, false}  // before the image
    };
    EXPECT_EQ(collect_back_offset_labels(client, slot, candidates, 6),
              (std::vector<std::string>{"-0x50 Foo#1", "-0x60 Bar#2"}));
    EXPECT_EQ(collect_back_offset_labels(client, slot, candidates, 1), (std::vector<std::string>{"-0x50 Foo#1"}));
    EXPECT_TRUE(collect_back_offset_labels(client, slot, candidates, 0).empty());
}

// The observer line keeps the whole tag, with only U+009B replaced by the replacement character.
TEST(ObserverDiagnostics, ControlCharactersOfNamesArePrintedAsReplacementCharacters) {
    auto owned = std::make_unique<test::MemoryImage>();
    const std::uint64_t base = 0x10000000;
    owned->add_region(base, test::slot_group_bytes(1));
    // U+009B is valid UTF-8 of printable bytes, and a terminal's CSI.
    test::SlotGroup slot = test::build_slot_group(base, {{test::observer_fields(0, 24), "Evil\xC2\x9B" "2J#1"}});
    slot.patch.apply(*owned);
    std::vector<GameClient> clients;
    clients.push_back(test::image_client(std::move(owned), 42));
    EXPECT_EQ(observer_diagnostics_report(clients_of(std::move(clients))),
              fmt::format("pid 42: 1 record(s) with an observer team (24 or -1)\n"
                          "  0x{:012x} team=24 Some((1, 0, 1, false))  -0x208 Evil\xEF\xBF\xBD" "2J#1\n",
                          slot.slot_addrs[0]));
}

}  // namespace
}  // namespace tarvo
