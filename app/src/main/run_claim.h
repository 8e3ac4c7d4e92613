// One window run per store. Two window runs on one data folder would record
// every match twice, close each other's running match as left open, and
// overwrite each other's settings; so the window run holds two exclusive
// locks beside the store, taken before it opens the store or starts any
// thread:
// - "tarvo.lock", the window's, from the start until its window has closed;
//   it holds the run's pid for the message of a start that is kept out;
// - "tarvo.run.lock", until the process ends: after the window has closed the
//   run still makes its last writes (kCloseBudget).
// A start that finds the window's lock held says so at once. One that finds
// only the run's lock held meets a run finishing its close: it waits for that
// run to end and then starts, so that the user need not start it again and a
// match kept by the closing run is recorded once, never twice.
//
// The locks are on files of their own, never on the store: SQLite's own
// locks on the store are POSIX record locks, which any close of a descriptor
// of that file drops. The commands never take them: they may run beside a
// window run.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "common/program_end.h"
#include "platform/run_lock.h"

namespace tarvo {

// How long a start waits for a run that is finishing its close: its budget,
// the margin of its main thread, and the process's own end.
inline constexpr std::chrono::milliseconds kClosingRunWait =
    kCloseBudget + kCloseAnswerMargin + std::chrono::seconds(1);

struct WindowRunClaim {
    std::string db_path;
    std::optional<RunLock> window_lock;    // released once the window has closed
    std::optional<RunLock> run_lock;       // held until the process ends
    std::optional<std::string> other_run;  // set when another run holds the store: what to tell the user
};

// The window's lock file of the store at `db_path`, and the run's.
std::string window_lock_path(const std::string& db_path);
std::string run_lock_path(const std::string& db_path);

// "tarvo is already running for <folder>", with " (pid N)" when the pid is
// known; the folder is the store's, as an absolute path.
std::string already_running_text(const std::string& db_path, std::optional<long> holder_pid);

// Makes the data folder as the store needs it (prepare_database_path), then
// takes the locks, waiting up to `closing_run_wait` for a run that is
// finishing its close; one still there then is told as "already running". A
// folder that is missing all the same is said in one "settings: " line, and
// the run goes on without a store. A lock file that cannot be made or locked
// leaves the run as it was before there was a lock, without one: one
// "settings: " line says so.
WindowRunClaim claim_window_run(std::chrono::milliseconds closing_run_wait = kClosingRunWait);

}  // namespace tarvo
