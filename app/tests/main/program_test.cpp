// Runs the built program as a user would.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mem/mod/observer_shm.h"
#include "support/army_scenarios.h"
#include "support/fake_game.h"
#include "support/lineup_slots.h"
#include "support/observer_shm_writer.h"
#include "support/program_run.h"
#include "support/slot_scenario.h"

namespace tarvo {
namespace {

using test::ProgramRun;

ProgramRun run_program(const std::vector<std::string>& args, bool close_stderr = false) {
    return test::run_program_at(TARVO_PROGRAM, args, close_stderr);
}

TEST(Program, UsageLineOnStandardErrorAndExitCodeZero) {
    ProgramRun run = run_program({"--delete-match", "x"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "usage: tarvo.exe --delete-match <id>   (ids come from --replays)\n");

    run = run_program({"--clockwatch", "zz", "\xFF"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "usage: tarvo.exe --clockwatch <rva> [<rva>...]   (hex, no 0x needed)\n");
}

TEST(Program, ClosedStandardErrorDoesNotEndTheProgram) {
    ProgramRun run = run_program({"--delete-match"}, true);
    EXPECT_EQ(run.exit_code, 0);
}

// No game runs here, so the observer shared memory is there only while the
// test writes it under the game's name (one test, so no other test of this
// program sees it).
TEST(Program, ObserverShmWithoutAndWithTheGamesBlock) {
    ProgramRun run = run_program({"--shm"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "in_game: false  active_players: 0\n");
    EXPECT_NE(run.err.find("shm: OpenFileMappingW failed, GetLastError=2"), std::string::npos) << run.err;

    {
        test::ObserverShmWriter writer{std::string(kObserverShmName), 0};
        writer.set_header(0, true, 61000, 2);
        writer.set_slot(0, "Grubby#1", 2, 3);
        writer.set_slot(1, "Moon#22", 4, 3);
        run = run_program({"--shm"});
    }
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.err.starts_with("shm: mapping opened ok, first 32 bytes = [")) << run.err;
    EXPECT_EQ(run.out,
              "in_game: true  active_players: 2\n"
              "  Grubby#1                 race=2 slot_state=3\n"
              "  Moon#22                  race=4 slot_state=3\n");
}

TEST(Program, ObserverCheckReportsTheObserverSlotOfAFakeGame) {
    test::FakeGame game;
    const std::uint64_t block = game.allocate(test::slot_group_bytes(1));
    test::SlotGroup observer = test::build_slot_group(block, {{test::observer_fields(0, 24), "Watcher#77"}});
    observer.patch.apply(game);

    // Other game clients on the machine may have sections of their own.
    ProgramRun run = run_program({"--obscheck"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    std::string section =
        fmt::format("pid {}: 1 record(s) with an observer team (24 or -1)\n"
                    "  0x{:012x} team=24 Some((1, 0, 1, false))  -0x208 Watcher#77\n",
                    game.pid(), observer.slot_addrs[0]);
    EXPECT_NE(run.out.find(section), std::string::npos) << run.out;
}

TEST(Program, MemoryScanReportsEveryStageOfTheSearchInAFakeGame) {
    test::FakeGame game;
    const std::uint64_t block = game.allocate(test::slot_group_bytes(2));
    test::SlotGroup match = test::build_slot_group(
        block, {{test::player_fields(0, 0, 1), "Alice#1234"}, {test::player_fields(1, 1, 4), "Bob#5678"}});
    match.patch.apply(game);

    // Other game clients on the machine may have sections of their own.
    ProgramRun run = run_program({"--memscan"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    const std::string header =
        fmt::format(" : pid {} base 0x{:x} version 1.36.2.21179 ===\n", game.pid(), game.image_base());
    const std::size_t start = run.out.find(header);
    ASSERT_NE(start, std::string::npos) << run.out;
    const std::string section = run.out.substr(start, run.out.find("anchor  : ", start) - start);
    EXPECT_NE(section.find(fmt::format("image   : {} ({} MB)\nlauncher: tarvo_main_tests\nmemory  : ",
                                       game.image_path(), game.image_size() / 1048576)),
              std::string::npos)
        << section;
    EXPECT_NE(section.find("\nscan    : "), std::string::npos) << section;
    EXPECT_NE(section.find(fmt::format("  0x{:012x} -0x208 \"Alice#1234\" Some(MemPlayer {{ name: \"\", race: 1, "
                                       "color: 0, team: 0, slot_state: 1, is_ai: false, picked_random: false, "
                                       "addr: {} }})\n",
                                       match.slot_addrs[0], match.slot_addrs[0])),
              std::string::npos)
        << section;
    EXPECT_NE(section.find(fmt::format("  0x{:012x} -0x208 \"Bob#5678\" Some(MemPlayer {{ name: \"\", race: 4, ",
                                       match.slot_addrs[1])),
              std::string::npos)
        << section;
    EXPECT_NE(run.out.find("anchor  : 2 slots, name at -0x208\n", start), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nobserver: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" - mode: "), std::string::npos) << run.out;
}

// The APM source shows only by watching the players' actions grow, so the
// game keeps playing while the command polls.
TEST(Program, WatchcheckReportsTheUsersArmyInAFakeGame) {
    test::FakeGame game;
    test::UnitWorld world = test::two_player_world();
    const test::WorldPlace place = test::fake_game_place(game);
    test::BuiltWorld built = test::build_unit_world(world, place);
    const test::MemoryPatch slots = test::lineup_slots(game, built, {{1, "Name#1234"}, {2, "Other#5678"}});
    test::merge_into_heap(slots, built);
    test::write_world(game, built);
    slots.apply(game);

    std::atomic<bool> done{false};
    std::thread play([&] {
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            for (test::WorldPlayer& player : world.players) {
                player.actions += 5;
                player.time += 100;
            }
            test::BuiltWorld later = test::build_unit_world(world, place);
            test::merge_into_heap(slots, later);
            test::write_world(game, later, &built);
            built = std::move(later);
        }
    });
    ProgramRun run = run_program({"--watchcheck", "Name#1234"});
    done = true;
    play.join();

    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.err.starts_with("shm: OpenFileMappingW failed, GetLastError=2")) << run.err;
    EXPECT_NE(run.out.find("observing : false\nrealm     : unknown\n"
                           "  Name#1234              colour=0  ai=false apm="),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(" workers=5 units="), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" heroes=[Hpal lvl"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\n  Other#5678             colour=1  ai=false "
                           "hidden (you are playing and this is not your slot)\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("apm=?"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace tarvo
