// The --memscan report against in-memory game images.
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mem/mod/memory_diagnostics.h"
#include "support/memory_image.h"
#include "support/slot_scenario.h"
#include "support/unit_clock.h"

namespace tarvo {
namespace {

constexpr std::uint64_t kHeapBase = 0x30000000;
constexpr std::uint64_t kMatchBase = 0x20000000;

// Builds the decoded record text that the report prints after each candidate, with an empty name,
// slot_state 1, is_ai false and the slot address; doubled braces are literal in fmt. It takes
// race, colour, team in that order, while player_fields takes colour, team, race: player_fields(2,
// 0, 3) for Carol pairs with decoded(a[2], 3, 2, 0).
std::string decoded(std::uint64_t slot, std::uint32_t race, std::uint32_t color, std::uint32_t team) {
    return fmt::format("Some(MemPlayer {{ name: \"\", race: {}, color: {}, team: {}, slot_state: 1, is_ai: false, "
                       "picked_random: false, addr: {} }})",
                       race, color, team, slot);
}

// The finder fails, so nothing is scanned and the whole report is the error text plus a newline.
TEST(MemoryDiagnostics, WithoutAClientTheReportIsTheStatusLine) {
    GameReader reader = make_game_reader([]() -> Result<std::vector<GameClient>> {
        return make_error("Warcraft III.exe is not running");
    });
    EXPECT_EQ(memory_diagnostics(reader), "Warcraft III.exe is not running\n");
}

// Four players with colours 0 to 3 on teams 0 and 1 make the expected "2v2" mode, two players per
// team. The scan finds four candidates. The first slot also has a nearer pointer at -0x100, which
// sorts ahead of its -0x208 line. The anchor still reports -0x208, the back offset shared by all
// four slots.
TEST(MemoryDiagnostics, EveryStageOfTheSearchOfAFourPlayerMatch) {
    const std::vector<test::ScenarioSlot> slots = {{test::player_fields(0, 0, 1), "Alice#1"},
                                                   {test::player_fields(1, 1, 2), "Bob#2"},
                                                   {test::player_fields(2, 0, 3), "Carol#3"},
                                                   {test::player_fields(3, 1, 4), "Abcdefghijklmnopqrstu#12"}};
    test::SlotGroup group = test::build_slot_group(kMatchBase, slots);
    const std::vector<std::uint64_t>& a = group.slot_addrs;
    // The reader calls the finder to get its clients; the lambda captures group by reference, so
    // the patched bytes and the addresses in a agree.
    auto finder = [&]() -> Result<std::vector<GameClient>> {
        auto image = std::make_unique<test::MemoryImage>();
        // The 3 MiB heap and the 2 MiB image region make the reported 5 MB; the slot group adds
        // less than one more.
        image->add_region(kHeapBase, std::uint64_t{3} << 20);
        image->add_region(kMatchBase, test::slot_group_bytes(slots.size()));
        // Only this region is of the image kind, so two of the three regions count as private.
        image->add_region(0x140000000, 0x200000, test::RegionKind::image);
        group.patch.apply(*image);
        // A second direct pointer to the first slot's name, nearer than the first.
        image->write_u64(a[0] - 0x100, test::name_text_address(a[0]));
        // The module range gives the header's base 0x140000000 and the "(2 MB)" size next to the
        // path.
        image->set_module(0x140000000, 0x200000);
        std::vector<GameClient> clients;
        clients.push_back(test::image_client(std::move(image)));
        clients.back().path = "C:\\Games\\Warcraft III\\Warcraft III.exe";
        return clients;
    };
    // The manual clock keeps the scan's duration at 0ns so the report compares exactly; the empty
    // callback drops log text.
    test::ManualClock clock;
    GameReader reader = make_game_reader(finder, &clock, [](std::string_view) {});

    // Names pad to a 20-character column. The 24-character tag overflows it and keeps a single
    // space before its race.
    const std::string expected =
        "\n=== client 1 : pid 0 base 0x140000000 version ? ===\n"
        "image   : C:\\Games\\Warcraft III\\Warcraft III.exe (2 MB)\n"
        "launcher: unknown\n"
        "memory  : 3 regions (2 private), 5 MB\n"
        "scan    : 4 candidates in 0ns\n" +
        fmt::format("  0x{:012x} -0x100 \"Alice#1\" {}\n", a[0], decoded(a[0], 1, 0, 0)) +
        fmt::format("  0x{:012x} -0x208 \"Alice#1\" {}\n", a[0], decoded(a[0], 1, 0, 0)) +
        fmt::format("  0x{:012x} -0x208 \"Bob#2\" {}\n", a[1], decoded(a[1], 2, 1, 1)) +
        fmt::format("  0x{:012x} -0x208 \"Carol#3\" {}\n", a[2], decoded(a[2], 3, 2, 0)) +
        fmt::format("  0x{:012x} -0x208 \"Abcdefghijklmnopqrstu#12\" {}\n", a[3], decoded(a[3], 4, 3, 1)) +
        "anchor  : 4 slots, name at -0x208\n"
        "observer: no observer slot with a battle tag \xE2\x80\x94 this client is playing\n"
        "\n"
        "match detected: 4 players - mode: 2v2 - clock: 00:00\n"
        "  team 0: 2 players\n"
        "  team 1: 2 players\n"
        "  slot color=0  team=0 Alice#1              Human     ai=false state=1\n"
        "  slot color=1  team=1 Bob#2                Orc       ai=false state=1\n"
        "  slot color=2  team=0 Carol#3              Undead    ai=false state=1\n"
        "  slot color=3  team=1 Abcdefghijklmnopqrstu#12 Night Elf ai=false state=1\n";
    EXPECT_EQ(memory_diagnostics(reader), expected);
}

// A lone observer slot with its name behind an indirect pointer gives no anchor. The report still
// names the tag and says the client is watching. Its mode is empty and its clock is none.
TEST(MemoryDiagnostics, AnObserverSlotAndAnIndirectNameAreNamed) {
    test::SlotGroup observer =
        test::build_slot_group(kMatchBase, {{test::observer_fields(0, 24), "Watch\"er#7", true}});
    auto finder = [&]() -> Result<std::vector<GameClient>> {
        auto image = std::make_unique<test::MemoryImage>();
        image->add_region(kMatchBase, test::slot_group_bytes(1));
        observer.patch.apply(*image);
        std::vector<GameClient> clients;
        clients.push_back(test::image_client(std::move(image), 0));
        clients.back().version = "1.36.2.21230";
        return clients;
    };
    test::ManualClock clock;
    GameReader reader = make_game_reader(finder, &clock, [](std::string_view) {});
    const std::string report = memory_diagnostics(reader);
    // Searches with find, so only these lines of the report are pinned and the rest may vary.
    EXPECT_NE(report.find("=== client 1 : pid 0 base 0x0 version 1.36.2.21230 ===\n"), std::string::npos) << report;
    EXPECT_NE(report.find("scan    : 0 candidates in 0ns\nanchor  : not found (no match in progress?)\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("observer: own slot carries \"Watch\\\"er#7\" \xE2\x80\x94 this client is watching\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\ngame running, no match in progress - mode:  - clock: none\n"), std::string::npos)
        << report;
}

TEST(MemoryDiagnostics, ControlCharactersInNamesReachTheReportReplaced) {
    // U+009B opens a terminal control sequence as ESC [ does.
    const std::vector<test::ScenarioSlot> slots = {{test::player_fields(0, 0, 1), "Ev\xC2\x9B" "2Jil#1"},
                                                   {test::player_fields(1, 1, 2), "Bob#2"}};
    test::SlotGroup group = test::build_slot_group(kMatchBase, slots);
    auto finder = [&]() -> Result<std::vector<GameClient>> {
        auto image = std::make_unique<test::MemoryImage>();
        image->add_region(kMatchBase, test::slot_group_bytes(slots.size()));
        group.patch.apply(*image);
        std::vector<GameClient> clients;
        clients.push_back(test::image_client(std::move(image)));
        return clients;
    };
    test::ManualClock clock;
    GameReader reader = make_game_reader(finder, &clock, [](std::string_view) {});
    const std::string report = memory_diagnostics(reader);
    // Only the control code becomes the replacement character; the "2J" after it stays as text.
    EXPECT_NE(report.find(" Ev\xEF\xBF\xBD" "2Jil#1 "), std::string::npos) << report;
    // No raw copy of the control code remains anywhere in the report.
    EXPECT_EQ(report.find("\xC2\x9B"), std::string::npos) << report;
}

// Milliseconds become minutes and seconds, truncated, with minutes not capped at two digits. 59999
// gives 00:59, and 125*60000+7999 gives 125:07. 0xFFFFFFFF is 4294967 whole seconds, which is
// 71582 minutes and 47 seconds.
TEST(MemoryDiagnostics, ClockTexts) {
    EXPECT_EQ(clock_text(std::nullopt), "none");
    EXPECT_EQ(clock_text(0u), "00:00");
    EXPECT_EQ(clock_text(59999u), "00:59");
    EXPECT_EQ(clock_text(125 * 60000u + 7000u + 999u), "125:07");
    EXPECT_EQ(clock_text(0xFFFFFFFFu), "71582:47");
}

}  // namespace
}  // namespace tarvo
