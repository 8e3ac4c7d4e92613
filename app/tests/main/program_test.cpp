// Runs the built program as a user would.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "main/run_claim.h"
#include "mem/mod/observer_shm.h"
#include "meta/meta_feed.h"
#include "support/army_scenarios.h"
#include "support/fake_game.h"
#include "support/fresh_account.h"
#include "support/lineup_slots.h"
#include "support/loopback_port.h"
#include "support/observer_shm_writer.h"
#include "support/plain_history_store.h"
#include "support/program_run.h"
#include "support/scoped_env.h"
#include "support/slot_scenario.h"
#include "support/temp_dir.h"
#include "w3c/w3c_client.h"

namespace tarvo {
namespace {

using test::ProgramRun;

// Runs the built program at the path in TARVO_PROGRAM with the given arguments, optionally with
// standard error closed. Returns the exit code and both outputs.
ProgramRun run_program(const std::vector<std::string>& args, bool close_stderr = false) {
    return test::run_program_at(TARVO_PROGRAM, args, close_stderr);
}

TEST(Program, UsageLineOnStandardErrorAndExitCodeZero) {
    // A match id that is not a number gives the usage line.
    ProgramRun run = run_program({"--delete-match", "x"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "usage: tarvo.exe --delete-match <id>   (ids come from --replays)\n");

    // Arguments that are not hex, one of them a byte that is not UTF-8, give the clockwatch usage
    // line.
    run = run_program({"--clockwatch", "zz", "\xFF"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "usage: tarvo.exe --clockwatch <rva> [<rva>...]   (hex, no 0x needed)\n");
}

// A new account's first look at the history: the data folder is made as the
// window run makes it, and the store is an empty one, not one that cannot be
// opened.
TEST(Program, OnANewAccountTheHistoryCommandsMakeTheDataFolderAndFindNoMatches) {
    // Under umask 022 a new folder would come out as 0755, so the 0700 checked below must be set
    // by the program itself.
    test::ScopedUmask umask(022);
    test::TempDir root;
    const std::string home = root.file("home");
    std::filesystem::create_directory(home);
    test::FreshAccount account(home);
    const std::string db = home + "/.local/share/tarvo.db";

    // Lists the history on a home that has no store yet.
    ProgramRun listing = run_program({"--games"});
    EXPECT_EQ(listing.exit_code, 0);
    EXPECT_EQ(listing.out, "database: " + db + "\nno matches recorded yet\n");
    EXPECT_EQ(listing.err, "");
    // Both new levels of the data path are made private.
    EXPECT_EQ(test::mode_bits(home + "/.local"), 0700);
    EXPECT_EQ(test::mode_bits(home + "/.local/share"), 0700);

    // Removes the folders again, so the delete command also meets a home without them.
    std::filesystem::remove_all(home + "/.local");
    ProgramRun removal = run_program({"--delete-match", "3"});
    EXPECT_EQ(removal.out, "");
    // The store it creates is empty, so the id is simply not found.
    EXPECT_EQ(removal.err, "no match with id 3\n");
    EXPECT_EQ(test::mode_bits(home + "/.local/share"), 0700);
}

TEST(Program, ClosedStandardErrorDoesNotEndTheProgram) {
    // --delete-match without an id, so the usage line goes to a closed stream; the exit code stays
    // 0.
    ProgramRun run = run_program({"--delete-match"}, true);
    EXPECT_EQ(run.exit_code, 0);
}

// No game runs here, so the observer shared memory is there only while the
// test writes it under the game's name (one test, so no other test of this
// program sees it).
TEST(Program, ObserverShmWithoutAndWithTheGamesBlock) {
    // Without the mapping, the report says no game is running, and the failed open goes to
    // standard error.
    ProgramRun run = run_program({"--shm"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "in_game: false  active_players: 0\n");
    EXPECT_NE(run.err.find("shm: OpenFileMappingW failed, GetLastError=2"), std::string::npos) << run.err;

    {
        // Creates the mapping under the name the program opens and writes a header and three
        // slots. The mapping lasts only until the end of this block, which is after the run.
        test::ObserverShmWriter writer{std::string(kObserverShmName), 0};
        writer.set_header(0, true, 61000, 2);
        writer.set_slot(0, "Grubby#1", 2, 3);
        writer.set_slot(1, "Moon#22", 4, 3);
        // A name that holds escape bytes, which the report must not pass to the terminal
        // unchanged.
        writer.set_slot(2, "\x1b[2J\x1b[31mRed", 1, 3);
        run = run_program({"--shm"});
    }
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.err.starts_with("shm: mapping opened ok, first 32 bytes = [")) << run.err;
    // Each escape byte comes out as U+FFFD, which is EF BF BD in UTF-8, so the name cannot drive
    // the terminal.
    EXPECT_EQ(run.out,
              "in_game: true  active_players: 2\n"
              "  Grubby#1                 race=2 slot_state=3\n"
              "  Moon#22                  race=4 slot_state=3\n"
              "  \xEF\xBF\xBD[2J\xEF\xBF\xBD[31mRed             race=1 slot_state=3\n");
}

TEST(Program, ObserverCheckReportsTheObserverSlotOfAFakeGame) {
    // The fake game lives for the whole test, so its pid identifies its section of the report.
    test::FakeGame game;
    const std::uint64_t block = game.allocate(test::slot_group_bytes(1));
    // One slot with the observer team number 24 and the name Watcher#77.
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
    // The line gives the slot address, and the -0x208 shows where the name was read relative to
    // it.
    EXPECT_NE(run.out.find(section), std::string::npos) << run.out;
}

TEST(Program, ProbeUsageLinesForAMissingOrEmptyValue) {
    // An empty value for --findstr, and --modesnap given last with nothing after it, both produce
    // usage lines.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--findstr", ""}, std::vector<std::string>{"x", "--modesnap"}}) {
        ProgramRun run = run_program(args);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.out, "");
        // The expected line follows the case: a file for --modesnap, a text for --findstr.
        EXPECT_EQ(run.err, fmt::format("usage: tarvo.exe {} <{}>\n", args[0] == "x" ? "--modesnap" : "--findstr",
                                       args[0] == "x" ? "file" : "text"));
    }
}

// The text is searched as the bytes given, UTF-8 or not, and shown as a
// terminal may print it.
TEST(Program, FindstrListsTheHitsOfAFakeGame) {
    // For each case: the bytes written and searched, how the header shows them, and how the hit's
    // context shows them.
    const struct {
        std::string text;
        std::string shown;    // in the header
        std::string context;  // in the hit line
    } cases[] = {
        {"Quartermaster-of-Findstr#2718", "Quartermaster-of-Findstr#2718", "Quartermaster-of-Findstr#2718"},
        {"\xFFQz7-of-Findstr#2718", "\xEF\xBF\xBDQz7-of-Findstr#2718", ".Qz7-of-Findstr#2718"},
    };
    for (const auto& c : cases) {
        test::FakeGame game;
        std::uint64_t heap = game.allocate(0x1000);
        // Writes the text 0x100 bytes into a new block, so the 36 bytes before it lie inside the
        // block.
        game.write_cstring(heap + 0x100, c.text);
        ProgramRun run = run_program({"--findstr", c.text});
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.err, "");
        // The header gives the pid, the text as shown, and the hit count, joined by an em dash,
        // which is E2 80 94 in UTF-8.
        const std::string header = fmt::format("pid {} : {} \xE2\x80\x94 1 hit(s) in ", game.pid(), c.shown);
        const std::size_t start = run.out.find(header);
        ASSERT_NE(start, std::string::npos) << run.out;
        const std::size_t line = run.out.find('\n', start) + 1;
        // The hit line shows the 36 bytes before the hit and 36 bytes from its start, with
        // unprintable bytes as dots. The 29-byte first text leaves 7 trailing dots, and the
        // 20-byte second text leaves 16.
        EXPECT_EQ(run.out.substr(line, run.out.find('\n', line) + 1 - line),
                  fmt::format("  0x{:012x} heap               {}{}{}\n", heap + 0x100, std::string(36, '.'), c.context,
                              std::string(36 - c.text.size(), '.')));
    }
}

// The snapshot goes at the path's own bytes, and --modediff reads it there;
// the reports show the path as a terminal may print it.
TEST(Program, ModesnapAndModediffUseTheFileNameAsGiven) {
    test::FakeGame game;
    test::TempDir dir;
    // A file name that holds a byte that is not UTF-8; `shown` is how the reports print it.
    const std::string path = dir.file("snap\xFF.bin");
    const std::string shown = dir.file("snap\xEF\xBF\xBD.bin");
    ProgramRun snap = run_program({"--modesnap", path});
    EXPECT_EQ(snap.exit_code, 0);
    EXPECT_NE(snap.out.find(" KB written to " + shown + "\nnow switch the client to the other mode and run --modediff " +
                            shown + "\n"),
              std::string::npos)
        << snap.out;
    // The snapshot is at the raw name, and nothing was created at the printed name.
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(shown));

    ProgramRun diff = run_program({"--modediff", path});
    EXPECT_EQ(diff.exit_code, 0);
    EXPECT_TRUE(diff.out.starts_with("recorded ")) << diff.out;
    // Using the printed name fails, because no file has that name.
    EXPECT_EQ(run_program({"--modediff", shown}).out, "could not read " + shown + "\n");
}

// The whole walk with real waits (3.5 s per client); other clients on the
// machine may have sections of their own.
TEST(Program, UnitscanWalksTheUnitWorldOfAFakeGame) {
    test::FakeGame game;
    // A two-player unit world for the fake game, with field probing turned on.
    test::UnitWorld world = test::two_player_world();
    world.build.probe_fields = true;
    const test::WorldPlace place = test::fake_game_place(game);
    test::BuiltWorld built = test::build_unit_world(world, place);
    // Lineup slots for players 1 and 2 are merged into the world's heap. The world and then the
    // slots are written into the game.
    const test::MemoryPatch slots = test::lineup_slots(game, built, {{1, "Unitscan#4242"}, {2, "Walker#4343"}});
    test::merge_into_heap(slots, built);
    test::write_world(game, built);
    slots.apply(game);

    ProgramRun run = run_program({"--unitscan"});
    EXPECT_EQ(run.exit_code, 0);
    // The client header gives the fake's pid, its image base, and the version the fake reports.
    const std::string header = fmt::format(" : pid {} base 0x{:x} version 1.36.2.21179 ===\n", game.pid(), game.image_base());
    const std::size_t start = run.out.find(header);
    ASSERT_NE(start, std::string::npos) << run.out;
    // The section ends where the next client's header begins, or at the end of the output.
    const std::size_t end = run.out.find("\n=== client ", start);
    const std::string section = run.out.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The lineup is the first match the reader finds, which may be another fake's.
    for (const char* line : {"lineup  : 2 slots, colours [0, 1], you = \"",
                             "\n2. units (registry 0x3ed)\n", "typeid  : +0x70 fits 19/19 object(s) (as documented)\n",
                             "heroes  : 2 by the capital-letter rule\n", "\n3. heroes\n",
                             "+0x68 points back (as documented)\n", "    level    : value@+0xd0 = Some(2)  => level Some(3)\n",
                             "\n6. game clock\n", "confirm : 0 of them advanced again over "}) {
        EXPECT_NE(section.find(line), std::string::npos) << line << "\n" << section;
    }
    // The reader's lines go to standard error only.
    EXPECT_EQ(run.out.find("mem: "), std::string::npos);
    EXPECT_NE(run.err.find("mem: "), std::string::npos) << run.err;
}

// Three samples with real 3 s pauses.
TEST(Program, ApmscanSamplesThePlayerObjectsOfAFakeGame) {
    test::FakeGame game;
    test::UnitWorld world = test::two_player_world();
    world.lone_registry_node = false;
    const test::WorldPlace place = test::fake_game_place(game);
    test::BuiltWorld built = test::build_unit_world(world, place);
    const test::MemoryPatch slots = test::lineup_slots(game, built, {{1, "Apmscan#5151"}, {2, "Counter#5252"}});
    test::merge_into_heap(slots, built);
    test::write_world(game, built);
    slots.apply(game);

    ProgramRun run = run_program({"--apmscan"});
    EXPECT_EQ(run.exit_code, 0);
    // Finds this fake's section by its pid and its two player objects.
    const std::size_t start = run.out.find(fmt::format("pid {}  2 player objects, colours [0, 1]\n", game.pid()));
    if (start == std::string::npos) {
        // The lineup came from another fake on the machine, whose objects this one lacks.
        EXPECT_NE(run.out.find("only 0 player object(s) mapped\n"), std::string::npos) << run.out;
        return;
    }
    const std::string section = run.out.substr(start);
    // Three samples with 3 s pauses take about 6 s. Only "6." is checked, because the exact time
    // varies.
    for (const char* line : {"\nwatched 6.", "s in 3 samples\n", "\nfields of CPlayer that rose in every player, every sample:\n",
                             "\nhandle values that rose the same way:\n  none\n",
                             "\nfields that rose for some players but not all:\n  none\n"}) {
        EXPECT_NE(section.find(line), std::string::npos) << line << "\n" << section;
    }
    // No reader line reaches standard output.
    EXPECT_EQ(run.out.find("mem: "), std::string::npos);
}

TEST(Program, MemoryScanReportsEveryStageOfTheSearchInAFakeGame) {
    test::FakeGame game;
    // One block with room for the two slots of Alice and Bob.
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
    // The section runs from this client's header up to its anchor line.
    const std::string section = run.out.substr(start, run.out.find("anchor  : ", start) - start);
    EXPECT_NE(section.find(fmt::format("image   : {} ({} MB)\nlauncher: tarvo_main_tests\nmemory  : ",
                                       game.image_path(), game.image_size() / 1048576)),
              std::string::npos)
        << section;
    EXPECT_NE(section.find("\nscan    : "), std::string::npos) << section;
    // The parsed slot. Its own name field is empty, and addr repeats the slot address printed at
    // the start of the line.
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
    // The anchor line is searched from the section's start, because the section ends just before
    // it.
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

    // Set after the run, so the game thread stops changing memory before the checks.
    std::atomic<bool> done{false};
    // Every 100 ms, each player gains 5 actions and 100 of time, and the world is rebuilt. The APM
    // the command reads therefore keeps changing while it polls.
    std::thread play([&] {
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            for (test::WorldPlayer& player : world.players) {
                player.actions += 5;
                player.time += 100;
            }
            test::BuiltWorld later = test::build_unit_world(world, place);
            test::merge_into_heap(slots, later);
            // Writes the new build, passing the previous build to write_world, and then keeps the
            // new one as the last build.
            test::write_world(game, later, &built);
            built = std::move(later);
        }
    });
    ProgramRun run = run_program({"--watchcheck", "Name#1234"});
    // The command has ended, so stop and join the game thread before the checks.
    done = true;
    play.join();

    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.err.starts_with("shm: OpenFileMappingW failed, GetLastError=2")) << run.err;
    // The user is listed with colour 0 and an APM value.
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
    // The APM is known, because the actions grew while the command polled.
    EXPECT_EQ(run.out.find("apm=?"), std::string::npos) << run.out;
}

TEST(Program, NetworkChecksReportUnreachableServicesAndEndWithCodeZero) {
    // Every outside request goes to a proxy port nothing listens on: the
    // checks fail at once and nothing leaves the machine.
    const std::string proxy = "http://127.0.0.1:" + std::to_string(test::free_loopback_port());
    test::ScopedEnv https_proxy("https_proxy", proxy.c_str());
    test::ScopedEnv upper_proxy("HTTPS_PROXY", proxy.c_str());
    // Both spellings of no_proxy are removed, so no host is exempt from the proxy.
    test::ScopedEnv no_proxy("no_proxy", nullptr);
    test::ScopedEnv upper_no_proxy("NO_PROXY", nullptr);
    // Unset, so the report shows the default gateway, 20.
    test::ScopedEnv default_gateway("TARVO_W3C_GATEWAY", nullptr);

    ProgramRun meta = run_program({"--meta"});
    EXPECT_EQ(meta.exit_code, 0);
    // Even with the feed unreachable, the report prints every line and the command ends with code
    // 0.
    EXPECT_EQ(meta.out, fmt::format("base    : {}\nbuild   : 0.3.0\nbanner  : (none)\nlinks   : 0\n"
                                    "update  : up to date\nentries : 0\n",
                                    META_BASE));

    ProgramRun w3c = run_program({"--w3c", "Me#1", "You#2"});
    EXPECT_EQ(w3c.exit_code, 0);
    // The ladder report: the season could not be fetched, the later lines report no data, and
    // nothing goes to standard error.
    EXPECT_EQ(w3c.out, fmt::format("base    : {}\ngateway : 20\nseason  : None\ncould not fetch the season\n"
                                   "ongoing : none (204)\nhistory : none\nh2h     : no data\n",
                                   W3C_API_BASE));
    EXPECT_EQ(w3c.err, "");
}

// Root ignores file modes: the program then runs as "nobody", for whom they hold.
ProgramRun run_unprivileged(const std::vector<std::string>& args) {
    // Without root the file modes already apply, so the program runs unchanged.
    if (geteuid() != 0) return run_program(args);
    // setpriv switches user and group to 65534 and clears the extra groups, then runs the program
    // with the same arguments.
    std::vector<std::string> setpriv_args = {"--reuid=65534", "--regid=65534", "--clear-groups", TARVO_PROGRAM};
    setpriv_args.insert(setpriv_args.end(), args.begin(), args.end());
    return test::run_program_at("/usr/bin/setpriv", setpriv_args);
}

TEST(Program, AStoreThatCannotBeWrittenStillListsEveryMatch) {
    // Each case makes writing fail differently: a read-only file, a writable file in a read-only
    // folder, and a read-only file whose two base indexes were dropped.
    struct Case {
        const char* name;
        std::filesystem::perms file, folder;
        bool without_base_indexes;
    } cases[] = {
        {"read-only file", std::filesystem::perms(0444), std::filesystem::perms(0755), false},
        {"read-only folder", std::filesystem::perms(0666), std::filesystem::perms(0555), false},
        {"read-only file without any index", std::filesystem::perms(0444), std::filesystem::perms(0755), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir folder;
        const std::string db = folder.file("tarvo.db");
        // Six matches, against Foe#1 to Foe#6, as the listing check below shows.
        test::write_plain_history(db, 6);
        if (c.without_base_indexes) test::exec_plain(db, "DROP INDEX games_started_at; DROP INDEX game_players_name");
        // The modes are set after the history is written, because writing the history needs them
        // open.
        std::filesystem::permissions(db, c.file);
        std::filesystem::permissions(folder.path(), c.folder);
        // Points the program at this case's folder.
        test::ScopedEnv home("TARVO_HOME", folder.path().c_str());

        // The case holds only when writing really fails for the program.
        ProgramRun removal = run_unprivileged({"--delete-match", "6"});
        // Row 6 exists, so the error must be the failed delete and not a missing id.
        EXPECT_EQ(removal.err.find("no match with id"), std::string::npos) << removal.err;
        EXPECT_NE(removal.err.find("row 6 could not be deleted\n"), std::string::npos) << removal.err;

        ProgramRun listing = run_unprivileged({"--games"});
        EXPECT_EQ(listing.exit_code, 0);
        for (int id = 1; id <= 6; ++id)
            EXPECT_NE(listing.out.find("Foe#" + std::to_string(id) + " "), std::string::npos) << listing.out;
        EXPECT_EQ(listing.out.find("no matches recorded yet"), std::string::npos);
        // One line per missing index.
        std::vector<std::string> missing = {"games_tag_started", "games_race_record"};
        if (c.without_base_indexes) missing.insert(missing.begin(), {"games_started_at", "game_players_name"});
        for (const std::string& index : missing) {
            EXPECT_NE(listing.err.find("games: index " + index + " cannot be created: "), std::string::npos)
                << listing.err;
        }
        // Standard error holds only those lines, one per index.
        EXPECT_EQ(std::count(listing.err.begin(), listing.err.end(), '\n'), static_cast<long>(missing.size()))
            << listing.err;
        // Restores the folder's mode so the temporary folder can be removed when the case ends.
        std::filesystem::permissions(folder.path(), std::filesystem::perms(0755));
    }
}

// A window run holds the store (the test holds its lock, as that run does):
// a second window run ends at once with code 0 and says why, without opening
// the store or starting a thread (the icon-preload thread always prints its
// line); the commands still run beside it; a run on another folder starts.
TEST(Program, ASecondWindowRunOnAHeldStoreEndsWithZeroAndTheCommandsStillRun) {
    // With neither DISPLAY nor WAYLAND_DISPLAY set, no window can open. A run that gets past the
    // lock therefore fails differently from one the lock stops.
    test::ScopedEnv display("DISPLAY", nullptr);
    test::ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    test::TempDir folder, other_folder;
    const std::string db = folder.file("tarvo.db");
    test::ScopedEnv home("TARVO_HOME", folder.path().c_str());
    // The test takes the window claim for the folder itself, as a running window would.
    WindowRunClaim holder = claim_window_run();
    ASSERT_TRUE(holder.window_lock);

    ProgramRun second = run_program({});
    EXPECT_EQ(second.exit_code, 0);
    // The refusal names the folder and the pid of the holder, which is this test's own process.
    EXPECT_EQ(second.err, "tarvo is already running for " + folder.path() + " (pid " + std::to_string(::getpid()) +
                              ")\n");
    EXPECT_EQ(second.out, "");
    // The store was not even created.
    EXPECT_FALSE(std::filesystem::exists(db));

    // A store written while the claim is held; the listing command still reads it.
    test::write_plain_history(db, 2);
    ProgramRun listing = run_program({"--games"});
    EXPECT_EQ(listing.exit_code, 0);
    EXPECT_NE(listing.out.find("Foe#2 "), std::string::npos) << listing.out;

    // Without a display that run cannot open its window: it got past the lock.
    test::ScopedEnv elsewhere("TARVO_HOME", other_folder.path().c_str());
    ProgramRun started = run_program({});
    // An exit code other than 0: this run got past the lock and then failed to open its window.
    EXPECT_EQ(started.exit_code, 101);
    EXPECT_EQ(started.err.find("already running"), std::string::npos) << started.err;
    EXPECT_NE(started.err.find("failed to start the window: "), std::string::npos) << started.err;
}

}  // namespace
}  // namespace tarvo
