// History stores written with plain SQL, as an older build or another tool
// left them, without going through the store's own schema step or writers.
#pragma once

#include <string>

namespace tarvo::test {

// The tables and their base indexes (none of the later speed indexes), and
// `matches` finished one-versus-one matches against "Foe#1", "Foe#2", ...,
// with ids 1 to `matches`, each with its two players.
void write_plain_history(const std::string& path, int matches);

// Runs one statement on the store (for bad rows and the like).
void exec_plain(const std::string& path, const std::string& sql);

}  // namespace tarvo::test
