#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "main/live_commands.h"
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
    std::ostringstream log;
    ShmDiagnostics diagnostics(log);

    EXPECT_EQ(observer_shm_report(read_observer_shm(writer.name(), diagnostics)),
              "in_game: true  active_players: 3\n"
              "  Grubby                   race=2 slot_state=3\n"
              "  Ren\xC3\xA9                     race=4 slot_state=1\n"
              "  AVeryLongPlayerNameOfThirty race=1 slot_state=2\n");
}

TEST(ObserverShmReport, NoBlockGivesTheEmptySnapshotLine) {
    std::ostringstream log;
    ShmDiagnostics diagnostics(log);
    EXPECT_EQ(observer_shm_report(read_observer_shm("tarvo-test-observer-none", diagnostics)),
              "in_game: false  active_players: 0\n");
}

TEST(WatchcheckLines, ArmyTextsAndPlayerLine) {
    PlayerArmy empty;
    empty.workers = 4;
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
    EXPECT_EQ(watchcheck_army_text(army),
              "apm=123 gold=500 lumber=80 food=31/40 workers=12 units=17 upgrades=[Rhme:1 Rhar:2] "
              "heroes=[Hpal lvl3 xp-20 skills[AHhb:2 AHds:1] items[phea:2 ratc:-1]; Hamg lvl? xp? skills[] items[]]");

    EXPECT_EQ(watchcheck_player_line("Grubby#1234", 3, false, std::nullopt),
              "  Grubby#1234            colour=3  ai=false hidden (you are playing and this is not your slot)\n");
    // Widths count characters, not bytes.
    EXPECT_TRUE(watchcheck_player_line("Ünïcödé", 12, true, std::nullopt)
                    .starts_with("  Ünïcödé                colour=12 ai=true  hidden"));
}

}  // namespace
}  // namespace tarvo
