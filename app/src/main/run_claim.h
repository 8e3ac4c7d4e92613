// One window run per store. Two window runs on one data folder would record
// every match twice, close each other's running match as left open, and
// overwrite each other's settings; so the window run holds an exclusive lock
// on "tarvo.lock" beside the store for as long as it runs, taken before it
// opens the store or starts any thread.
//
// The lock is on a file of its own, never on the store: SQLite's own locks on
// the store are POSIX record locks, which any close of a descriptor of that
// file drops. The commands never take it: they may run beside a window run.
#pragma once

#include <optional>
#include <string>

#include "platform/run_lock.h"

namespace tarvo {

struct WindowRunClaim {
    std::string db_path;
    std::optional<RunLock> lock;           // held until the process ends
    std::optional<std::string> other_run;  // set when another run holds the store: what to tell the user
};

// The lock file of the store at `db_path`.
std::string run_lock_path(const std::string& db_path);

// "tarvo is already running for <folder>", with " (pid N)" when the pid is
// known; the folder is the store's, as an absolute path.
std::string already_running_text(const std::string& db_path, std::optional<long> holder_pid);

// Makes the data folder as the store needs it (prepare_database_path), then
// takes the lock. A folder that is missing all the same is said in one
// "settings: " line, and the run goes on without a store. A lock file that
// cannot be made or locked leaves the run as it was before there was a lock,
// without one: one "settings: " line says so.
WindowRunClaim claim_window_run();

}  // namespace tarvo
