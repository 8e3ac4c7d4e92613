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

}  // namespace
}  // namespace tarvo
