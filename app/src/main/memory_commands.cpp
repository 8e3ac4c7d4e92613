// The memory diagnostics command: a reader of its own for this one run.
#include "main/commands.h"
#include "mem/mod/game_reader.h"
#include "mem/mod/memory_diagnostics.h"

namespace tarvo {

std::string run_memory_diagnostics() {
    GameReader reader = make_game_reader();
    return memory_diagnostics(reader);
}

}  // namespace tarvo
