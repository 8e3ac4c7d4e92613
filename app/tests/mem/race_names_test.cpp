/*
 * Checks the two race lookups over 1 to 8, zero and out-of-range values: they agree on 1 to 4,
 * slot_race_name also names 5 and 8, and the other numbers shown give Other.
 */
#include <gtest/gtest.h>

#include "mem/mod/race_names.h"

namespace tarvo {
namespace {

TEST(RaceNames, LineupRacesAndObserverSlotCodes) {
    struct Case {
        std::uint32_t number;
        const char* race;
        const char* slot_race;
    } cases[] = {
        {1, "Human", "Human"},     {2, "Orc", "Orc"},     {3, "Undead", "Undead"}, {4, "Night Elf", "Night Elf"},
        {5, "Other", "Demon"},     {6, "Other", "Other"}, {7, "Other", "Other"},   {8, "Other", "Creep"},
        {0, "Other", "Other"},     {9, "Other", "Other"}, {0x60, "Other", "Other"}, {0xFFFFFFFF, "Other", "Other"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(race_name(c.number), c.race) << c.number;
        EXPECT_EQ(slot_race_name(c.number), c.slot_race) << c.number;
    }
}

}  // namespace
}  // namespace tarvo
