/*
 * Checks the text of the live diagnostics: the report built from an observer shared-memory block
 * that a test writer fills in, the watchcheck's army and player lines, and watchcheck_report,
 * which polls scripted sources under a manual clock. Names read from game memory are cleaned the
 * same way in both reports: each control character comes out as the sequence these tests call r,
 * and padding counts characters, not bytes. The scripted game counts its polls and the calls to
 * its other two sources, so the tests can check how often the loop asked and how often it slept.
 */
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "main/live_commands.h"
#include "support/manual_wait_clock.h"
#include "support/observer_shm_writer.h"

namespace tarvo {
namespace {

TEST(ObserverShmReport, OneLinePerUsedSlot) {
    test::ObserverShmWriter writer;
    writer.set_header(0, true, 90000, 3);
    writer.set_game_name("Local Game (Grubby)");
    writer.set_slot(0, "Grubby", 2, 3);
    writer.set_slot(2, "Ren\xE9", 4, 1);                        // Latin-1: one character, é
    writer.set_slot(3, "AVeryLongPlayerNameOfThirty", 1, 2);  // wider than the column: printed whole
    writer.set_slot(4, "Ghost", 3, 0);                         // free slot
    writer.set_slot(5, "\x1b[2JWipe", 2, 3);                   // control characters: never printed
    std::ostringstream log;
    ShmDiagnostics diagnostics(log);

    // Names are padded to 24 characters, then one space before race=. Grubby gets 18 pad spaces
    // plus one; the Latin-1 name, re-encoded, counts as four characters and gets 20 plus one. Slot
    // 4 (free) and slot 1 (never set) give no line.
    EXPECT_EQ(observer_shm_report(read_observer_shm(writer.name(), diagnostics)),
              "in_game: true  active_players: 3\n"
              "  Grubby                   race=2 slot_state=3\n"
              "  Ren\xC3\xA9                     race=4 slot_state=1\n"
              "  AVeryLongPlayerNameOfThirty race=1 slot_state=2\n"
              "  \xEF\xBF\xBD[2JWipe                 race=2 slot_state=3\n");
}

TEST(ObserverShmReport, NoBlockGivesTheEmptySnapshotLine) {
    std::ostringstream log;
    ShmDiagnostics diagnostics(log);
    // A block name that no writer created reads as the empty snapshot, so the report is only the
    // header line.
    EXPECT_EQ(observer_shm_report(read_observer_shm("tarvo-test-observer-none", diagnostics)),
              "in_game: false  active_players: 0\n");
}

TEST(WatchcheckLines, ArmyTextsAndPlayerLine) {
    PlayerArmy empty;
    empty.workers = 4;
    // Each value the army does not carry prints as ?, while workers and the unit total always
    // print a number.
    EXPECT_EQ(watchcheck_army_text(empty),
              "apm=? gold=? lumber=? food=?/? workers=4 units=0 upgrades=[] heroes=[]");
    EXPECT_EQ(watchcheck_army_text(std::nullopt), "hidden (you are playing and this is not your slot)");

    PlayerArmy army;
    army.apm = 123;
    army.gold = 500;
    army.lumber = 80;
    army.food_used = 31;
    army.food_cap = 40;
    army.workers = 12;
    army.units = {{"hfoo", 5}, {"hpea", 12}};
    army.upgrades = {{"Rhme", 1}, {"Rhar", 2}};
    army.heroes = {ArmyHero{"Hpal", {{"AHhb", 2}, {"AHds", 1}}, {{"phea", 2}, {"ratc", -1}}, 3, -20},
                   ArmyHero{"Hamg", {}, {}, std::nullopt, std::nullopt}};
    // units is the sum of the unit counts, 5 + 12 = 17. A hero's level and xp print as given, so
    // -20 gives xp-20, and a hero without them gives lvl? xp?.
    EXPECT_EQ(watchcheck_army_text(army),
              "apm=123 gold=500 lumber=80 food=31/40 workers=12 units=17 upgrades=[Rhme:1 Rhar:2] "
              "heroes=[Hpal lvl3 xp-20 skills[AHhb:2 AHds:1] items[phea:2 ratc:-1]; Hamg lvl? xp? skills[] items[]]");

    // The name column is 22 characters wide, colour is padded to two and the ai value to five, so
    // 3 and false line up with 12 and true.
    EXPECT_EQ(watchcheck_player_line("Grubby#1234", 3, false, std::nullopt),
              "  Grubby#1234            colour=3  ai=false hidden (you are playing and this is not your slot)\n");
    // Widths count characters, not bytes.
    EXPECT_TRUE(watchcheck_player_line("Ünïcödé", 12, true, std::nullopt)
                    .starts_with("  Ünïcödé                colour=12 ai=true  hidden"));
}

TEST(LiveReports, NamesFromGameMemoryCannotSteerTheTerminal) {
    const std::string r = "\xEF\xBF\xBD";
    // The cleaned name is 8 characters (r, [31mX, r, r), so 14 pad spaces follow before the usual
    // space and colour=1.
    EXPECT_TRUE(watchcheck_player_line("\x1b[31mX\r\n", 1, false, std::nullopt)
                    .starts_with("  " + r + "[31mX" + r + r + std::string(22 - 8, ' ') + " colour=1 "));
    ShmSnapshot snapshot;
    snapshot.slots = {ShmSlot{"a\x1b]0;title\x07", 1, 1}};
    EXPECT_EQ(observer_shm_report(snapshot), "in_game: false  active_players: 0\n  a" + r + "]0;title" + r +
                                                 std::string(24 - 11, ' ') + " race=1 slot_state=1\n");
}

MemPlayer lineup_player(std::string name, std::uint32_t team, std::uint32_t color) {
    MemPlayer player;
    player.name = std::move(name);
    player.team = team;
    player.color = color;
    player.race = 1;
    player.slot_state = 1;
    return player;
}

// A 1v1 whose armies carry an APM value from poll number `apm_from` on.
struct ScriptedGame {
    int polls = 0;
    // So large that no poll reaches it: by default no army ever carries an APM value.
    int apm_from = 1 << 30;
    int observer_asks = 0;
    int shm_reads = 0;

    WatchcheckSources sources() {
        return WatchcheckSources{
            [this] {
                GameSnapshot snapshot;
                snapshot.in_game = true;
                snapshot.players = {lineup_player("Me#1", 0, 0), lineup_player("Bob#2", 1, 1)};
                PlayerArmy mine;
                mine.color = 0;
                mine.workers = 5;
                // APM rises with the poll count, so the printed value shows which poll ended the
                // loop.
                if (polls >= apm_from) mine.apm = 40u + static_cast<std::uint32_t>(polls);
                PlayerArmy his = mine;
                his.color = 1;
                snapshot.armies = {mine, his};
                ++polls;
                return snapshot;
            },
            [this] {
                ++observer_asks;
                return std::optional<std::string>();
            },
            [this] {
                ++shm_reads;
                return ShmSnapshot{};
            },
        };
    }
};

TEST(WatchcheckReport, StopsAtTheFirstLaterPollWithAnApmValue) {
    ScriptedGame game;
    game.apm_from = 0;  // even the first poll has one: it is not tested
    test::ManualWaitClock clock;
    std::string report = watchcheck_report("me#1", game.sources(), clock);
    // The first poll's APM of 40 is ignored and the second poll carries 41, so the loop stops
    // after two polls and one pause, and the report shows 41. The tag me#1 matches Me#1 despite
    // the case, so the user is playing, not observing, and Bob#2's army is hidden.
    EXPECT_EQ(game.polls, 2);
    EXPECT_EQ(clock.sleeps(), std::vector<std::chrono::milliseconds>{kWatchcheckPause});
    EXPECT_EQ(game.observer_asks, 1);
    EXPECT_EQ(game.shm_reads, 1);
    EXPECT_EQ(report,
              "observing : false\n"
              "realm     : unknown\n"
              "  Me#1                   colour=0  ai=false apm=41 gold=? lumber=? food=?/? workers=5 units=0 "
              "upgrades=[] heroes=[]\n"
              "  Bob#2                  colour=1  ai=false hidden (you are playing and this is not your slot)\n");

    game = ScriptedGame{};
    game.apm_from = 4;
    watchcheck_report("me#1", game.sources(), clock);
    // With APM from poll 4 on, polls 0 to 3 have none and poll 4 ends the loop: five polls.
    EXPECT_EQ(game.polls, 5);
}

TEST(WatchcheckReport, WithoutAnApmValuePollsUntilTheDeadline) {
    ScriptedGame game;
    test::ManualWaitClock clock;
    const MonotonicTime start = clock.now();
    std::string report = watchcheck_report("viewer#9", game.sources(), clock);
    // 108 pauses of 700 ms pass 75 s; each is followed by a poll.
    EXPECT_EQ(clock.sleeps().size(), 108u);
    // At the stated numbers, 107 pauses make 74.9 s, short of the deadline, so a 108th pause and
    // its poll are needed; the first poll comes before any pause, hence 109.
    EXPECT_EQ(game.polls, 109);
    EXPECT_GE(clock.now() - start, kWatchcheckDeadline);
    // Every human carries a full tag and the user is none of them: observing,
    // and every army is shown.
    EXPECT_TRUE(report.starts_with("observing : true\nrealm     : unknown\n  Me#1 ")) << report;
    EXPECT_EQ(report.find("hidden"), std::string::npos) << report;
}

TEST(WatchcheckReport, NoGameGivesNoPlayerLines) {
    test::ManualWaitClock clock;
    WatchcheckSources nothing{
        [] { return GameSnapshot{}; },
        [] { return std::optional<std::string>(); },
        [] { return ShmSnapshot{}; },
    };
    // A default snapshot is not in a game and has no players, so only the observing and realm
    // lines remain.
    EXPECT_EQ(watchcheck_report("Me#1", nothing, clock), "observing : false\nrealm     : unknown\n");
}

}  // namespace
}  // namespace tarvo
