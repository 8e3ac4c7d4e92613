/*
 * Narrows game client discovery to processes whose parent pid is this test process's pid, leaving
 * out fakes that other test processes started.
 */
#include "own_clients.h"

#include <unistd.h>

namespace tarvo::test {

std::vector<ProcessEntry> own_children() {
    std::vector<ProcessEntry> children;
    for (ProcessEntry& entry : list_processes()) {
        if (entry.parent_pid == static_cast<std::uint32_t>(::getpid())) children.push_back(std::move(entry));
    }
    return children;
}

Result<std::vector<GameClient>> find_own_clients() { return find_game_clients_in(own_children(), open_game_client); }

}  // namespace tarvo::test
