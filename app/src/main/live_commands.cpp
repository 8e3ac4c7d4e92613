#include "main/live_commands.h"

#include "common/standard_streams.h"
#include "common/text.h"
#include "main/commands.h"

namespace tarvo {

std::string observer_shm_report(const ShmSnapshot& snapshot) {
    std::string out = "in_game: " + std::string(snapshot.in_game ? "true" : "false") +
                      "  active_players: " + std::to_string(snapshot.active_players) + "\n";
    for (const ShmSlot& slot : snapshot.slots) {
        out += "  " + align_left(slot.name, 24) + " race=" + std::to_string(slot.race) +
               " slot_state=" + std::to_string(slot.slot_state) + "\n";
    }
    return out;
}

void print_observer_shm() { write_stdout(observer_shm_report(read_observer_shm())); }

}  // namespace tarvo
